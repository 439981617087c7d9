// Whom to trust in a folder that other accounts can write (a bulletin folder
// shared with a web server, say): another account can plant a link or a
// file under any name there. The rules are plain decisions over owners and
// modes; the platform gathers the facts (link_target_posix.cc,
// bulletin_lock_posix.cc). Only host/ includes this.
#pragma once

#include <cstdint>

#include "host/dos_path.h"

namespace host::detail {

// What is known of a folder: its owner, and whether any account other than
// that owner may create names in it (its group or everyone may write,
// sticky or not).
struct FolderFacts {
  uint32_t owner = 0;
  bool others_may_write = false;
};

// A link is followed only when nobody but trusted accounts can have put it
// there: in a folder others may write, it must be owned by the run's user or
// by the folder's owner (the rule Linux applies to sticky world-writable
// folders as fs.protected_symlinks, here applied to every such folder, since
// the programs resolve links themselves).
bool link_may_be_followed(const FolderFacts& folder, uint32_t link_owner,
                          uint32_t run_user);

// A lock file is used only when it is owned by the run's user or by the
// folder's owner: one that another account made could be kept from us.
bool lock_owner_trusted(const FolderFacts& folder, uint32_t file_owner,
                        uint32_t run_user);

// The permission bits a new file takes from the regular file it replaces:
// the read and write bits only, never set-id, sticky or execute.
uint32_t kept_permission_bits(uint32_t old_mode);

// The facts on POSIX (shared_folder_posix.cc); Windows keeps owners in
// access lists and has no such rule.
//
// The directory part of a host path ("." for a bare name, "/" for the root).
void directory_of(const char* path, char (&directory)[kHostPathSize]);
// The facts of the folder that holds host_path; false when it cannot be
// looked at.
bool facts_of_folder_holding(const char* host_path, FolderFacts& facts);
// The account the run acts as (its effective user).
uint32_t run_user();
// Whether the name host_path may be opened through, should it be a link:
// true for a name that is no link, else by link_may_be_followed; false when
// it cannot be looked at (link_target_posix.cc).
bool link_may_be_followed_at(const char* host_path);

}  // namespace host::detail
