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
#include "tests/support/bbs_on_disk.h"

namespace faults {

class WalkBbs : public test_support::BbsOnDisk {
 public:
  explicit WalkBbs(char letter);

  void restore() const;

  std::vector<std::string> args() const;

  // What the program was given, and what a run left behind.
  expect::Given given() const;
  expect::Finished finished(const ChildRun& run) const;

  // Empty when the lock and user file sets hold their first bytes, apart
  // from header mode words that now hold new_mode; else what differs.
  std::string isam_files_problem(uint16_t new_mode) const;

 private:
  char letter_;
  std::map<std::string, std::string> pristine_;  // relative path -> bytes
};

}  // namespace faults
