// The small BBS that the fault walk runs the program on, built by the
// project's own builder on a memory file system: drive C holds
//   BBS\NODE1\QORBBS.CNF, QORMENU.CNF    the node's configuration
//   BBS\DATA\USERS.DAT, USERS.IDX         the user file set (a three-level
//                                         user_index, headers with mode 0,
//                                         so opening it writes the mode)
//   BBS\DATA\DUMMYLOK.DAT                 the lock file set
//   BLT\BLT10, BLT10G                     an old bulletin pair of ten entries
// Every run starts from the same bytes: restore() puts each file back and
// removes whatever else a run left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/faults/child_run.h"
#include "tests/faults/outcome.h"

namespace faults {

class WalkBbs {
 public:
  explicit WalkBbs(char letter);
  ~WalkBbs();
  WalkBbs(const WalkBbs&) = delete;
  WalkBbs& operator=(const WalkBbs&) = delete;

  void restore() const;

  const std::string& drive_c() const { return drive_c_; }
  std::vector<std::string> args() const;

  // What the program was given, and what a run left behind.
  expect::Given given() const;
  expect::Finished finished(const ChildRun& run) const;

  // Empty when the lock and user file sets hold their first bytes, apart
  // from header mode words that now hold new_mode; else what differs.
  std::string isam_files_problem(uint16_t new_mode) const;

 private:
  std::string host(const std::string& relative) const;

  char letter_;
  std::string root_;
  std::string drive_c_;
  std::map<std::string, std::string> pristine_;  // relative path -> bytes
};

}  // namespace faults
