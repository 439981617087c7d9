// Synchronising on the bulletin lock itself: a holder process that takes a
// pair's lock and says so, and a look at whether a run has reached the
// lock's wait (it holds the lock file open). Every wait here ends at a real
// event; the bound is only there so that a broken program fails the test
// instead of hanging it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/support/site.h"
#include "tests/support/started.h"

namespace app_test {

class LockHolder {
 public:
  // Starts a holder of the lock of the pair whose plain bulletin is
  // dos_plain.
  explicit LockHolder(const Site& site,
                      const std::string& dos_plain = "C:\\BBS\\BLT10");
  // True once the holder holds the lock; false when it could not get it.
  bool held();
  // Tells the holder to let go and waits for it: its exit status.
  int release();
  // Ends the holder with SIGKILL while it holds the lock, and waits for it.
  void kill();

 private:
  std::unique_ptr<Started> process_;
};

// Waits until the process pid holds host_path open, as a run does while it
// waits for the lock it keeps in that file. False when that does not happen
// within the bound, or the host does not show a process's open files.
bool holds_open(pid_t pid, const std::string& host_path);

}  // namespace app_test
