// The damaged-files table: each case is a user file set (with the lock file
// set beside it) as the builder wrote it and then damaged one way, and the
// outcome each program must reach on it. The damage is what real BBS files
// suffer: a file cut short by a full disk or a crash, a node lost to zeros or
// overwritten with another node, pointers that loop or lead nowhere, records
// past the file's logical end, counts and slots out of all proportion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/damage/bbs_site.h"
#include "tests/damage/user_set_image.h"

namespace damage {

enum class Outcome {
  open_error,  // status 1, "Could Not Open ISAM Files! Error e, File f"
  not_found,   // status 0, new bulletins with an empty From and 0 calls
  found,       // status 0, new bulletins with a user's From and calls
  fatal,       // status 1, "ISAM fatal error #n."
};
const char* outcome_name(Outcome outcome);

// Which file an open error names; its number differs between the programs.
enum class FileRole { lock, data, index };

struct Expect {
  Outcome outcome = Outcome::found;
  int code = 0;                    // open error or fatal number
  FileRole file = FileRole::data;  // open error
  size_t user = 0;                 // found: whose record the bulletin shows
};

struct DamageCase {
  std::string name;
  BbsFiles files;
  Expect multi;   // TOBRAXM
  Expect single;  // TOBRAXS
};

// The sound BBS every case starts from.
struct Pristine {
  std::vector<tools::User> users;
  UserSetImage set;
  Bytes lock;
  size_t caller = 0;       // the node's last caller, among users
  Bytes caller_key;        // its user_index key
  std::vector<Step> path;  // the user_index descent to it: root, branch, leaf
};

// Twelve users in a small set (256-byte nodes, three entries a node, so every
// index has three levels), with the caller in the middle of user_index's
// second leaf. Built under directory. Empty on success.
std::string build_pristine(const std::string& directory, Pristine& out);

std::vector<DamageCase> damage_table(const Pristine& p);

}  // namespace damage
