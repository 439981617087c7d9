// The BBS of the live test, on a memory file system. Drive C holds
//   DATA\USERS.DAT, USERS.IDX   the user file set (the writer builds it)
//   DATA\DUMMYLOK.DAT           the lock file set
//   NODEr\QORBBS.CNF, QORMENU.CNF   one node directory per reader r
//   BLTr\B, BG                  reader r's bulletin pair
// Before each run a reader names its caller and lays down a fresh old pair.
#pragma once

#include <string>

#include "tests/faults/outcome.h"
#include "tests/live/spawned.h"
#include "tests/support/bbs_on_disk.h"
#include "tools/userset_builder.h"

namespace live {

class LiveBbs : public test_support::BbsOnDisk {
 public:
  explicit LiveBbs(int readers);

  // Host path of the user file set without extension, for the writer.
  std::string user_set_base() const { return host("DATA/USERS"); }

  // Reader r's caller for its next run, and its old bulletin pair.
  void prepare(int reader, const tools::User& caller) const;
  std::vector<std::string> args(int reader) const;

  // What reader r's run was given and left behind.
  expect::Given given(int reader, char letter, const tools::User& caller) const;
  expect::Finished finished(int reader, const Spawned::Ended& ended) const;
};

}  // namespace live
