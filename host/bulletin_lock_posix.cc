// The bulletin lock on POSIX: flock(2) on the lock file beside the plain
// bulletin. The kernel lets the lock go when the last descriptor of the open
// file closes, so a holder that ends in any way (exit, crash, kill -9)
// leaves no stale lock. flock has no time limit of its own: the wait is a
// series of tries, kPauseUs apart: a run holds the lock for a few
// milliseconds, and a try costs one system call. A held lock's handle is
// the lock file's descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/bulletin_lock.h"
#include "host/bulletin_lock_parts.h"
#include "host/dos_path.h"
#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/handle_table.h"
#include "host/link_target.h"
#include "host/shared_folder.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr long kPauseUs = 1000;

int reason(int error) { return error != 0 ? error : kIoError; }

// Opens the lock file, creating it when missing, never through a link and
// without waiting on a FIFO. Read-only is enough for a lock, so a lock file
// that another node's user created serves this one; no account outside the
// folder's owner and group may open a new one (0660 less the umask).
int open_lock_file(const char* path, int* error) {
  if (detail::fault_point(Op::open, error)) return -1;
  int fd;
  do {
    fd = open(path,
              O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
              0660);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) *error = errno == ELOOP ? kAccessDenied : detail::dos_open_error(errno);
  return fd;
}

// A lock file is used only when it is a regular file of the run's user or of
// the folder's owner: anything else under its name was planted, and
// another account could hold it against every run.
// A lock file of our own that everyone may open (as earlier runs made it)
// is closed to accounts outside the folder's owner and group.
bool trusted_lock_file(const char* path, int fd) {
  struct stat info;
  detail::FolderFacts folder;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      !detail::facts_of_folder_holding(path, folder) ||
      !detail::lock_owner_trusted(folder, static_cast<uint32_t>(info.st_uid),
                                  detail::run_user())) {
    return false;
  }
  if ((info.st_mode & 07) != 0 && info.st_uid == detail::run_user()) {
    (void)fchmod(fd, info.st_mode & 0660);
  }
  return true;
}

// A lock file that is not there and cannot be made: the directory refuses new
// files, so it refuses the new bulletins too and no run can replace the pair
// in it. Such a run only reads the old bulletin and needs no lock.
bool nothing_to_lock(const char* path, int error) {
  struct stat seen;
  return error == kAccessDenied && lstat(path, &seen) != 0 && errno == ENOENT;
}

int64_t now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void pause_us(int64_t us) {
  timespec pause{static_cast<time_t>(us / 1000000),
                 static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// One try for the lock: 0 taken, EWOULDBLOCK held by another, or the reason
// the try failed.
int try_lock(int fd) {
  int injected = 0;
  if (detail::fault_point(Op::lock, &injected)) return reason(injected);
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : reason(errno);
}

// Tries until the lock is taken or wait_ms have passed since the first try.
int wait_for_lock(int fd, long wait_ms) {
  const int64_t deadline = now_us() + static_cast<int64_t>(wait_ms) * 1000;
  for (;;) {
    const int error = try_lock(fd);
    if (error != EWOULDBLOCK) return error;
    const int64_t left = deadline - now_us();
    if (left <= 0) return kLockWaitExpired;
    pause_us(left < kPauseUs ? left : kPauseUs);
  }
}

}  // namespace

int bulletin_lock_take(const char* dos_plain_path, long wait_ms,
                       BulletinLock& lock) {
  lock = BulletinLock();
  char path[kHostPathSize];
  int error = detail::lock_file_path(dos_plain_path, path);
  if (error != 0) return error;
  const int fd = open_lock_file(path, &error);
  if (fd < 0) return nothing_to_lock(path, error) ? 0 : reason(error);
  if (!trusted_lock_file(path, fd)) {
    close(fd);
    return kAccessDenied;
  }
  error = wait_for_lock(fd, wait_ms);
  if (error != 0) {
    close(fd);
    return error;
  }
  lock.handle = fd;
  return 0;
}

void bulletin_lock_release(BulletinLock& lock) {
  if (lock.handle >= 0) close(lock.handle);  // closing lets the lock go
  lock.handle = -1;
}

}  // namespace host
