// One BBS on disk for the damaged-files runs, under a scratch directory that
// stands for drive C:
//   BBS\NODE1\QORBBS.CNF, QORMENU.CNF   the node directory
//   BBS\DATA\USERS.DAT, USERS.IDX      the user file set
//   BBS\DATA\DUMMYLOK.DAT              the lock file set
//   BBS\BLT10, BLT10G                  the old bulletin pair
// Each run lays the whole BBS down afresh from bytes held in memory.
#pragma once

#include <string>
#include <vector>

#include "tests/damage/user_set_image.h"
#include "tests/support/bbs_on_disk.h"

namespace damage {

struct BbsFiles {
  Bytes dat;
  Bytes idx;
  Bytes lock;
};

class BbsSite : public test_support::BbsOnDisk {
 public:
  BbsSite();  // a fresh directory, in memory-backed storage when there is one

  // Removes the previous run's BBS and writes this one, with caller as the
  // node's last caller and the old bulletin pair given.
  void lay_down(const BbsFiles& files, const std::string& caller, const std::string& old_plain,
                const std::string& old_twin) const;
  BbsFiles read_set() const;
  std::string read_text(const std::string& relative) const;
  // Names in BBS\, sorted.
  std::vector<std::string> bbs_entries() const { return listing("BBS"); }
};

}  // namespace damage
