// A test's stand-in for a run that holds a bulletin pair's lock:
//   tobrax-test-lock-holder <plain bulletin path>
// takes the pair's lock through the host layer, as the programs do (drives
// mapped by TOBRAX_DRIVE_X, the wait bounded by TOBRAX_LOCK_WAIT), writes
// "H" to standard output once it holds the lock, and holds it until its
// standard input ends or brings a byte; then it lets the lock go and ends
// with status 0. A lock it cannot get: "F" and status 1.
#include <unistd.h>

#include <cerrno>

#include "host/bulletin_lock.h"

namespace {

void tell(char c) {
  while (write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

void wait_for_word() {
  char c;
  while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  host::BulletinLock lock;
  if (host::bulletin_lock_take(argv[1], host::bulletin_lock_wait_ms(), lock) != 0) {
    tell('F');
    return 1;
  }
  tell('H');
  wait_for_word();
  host::bulletin_lock_release(lock);
  return 0;
}
