// Whom to trust in a folder that other accounts can write (a bulletin folder
// shared with a web server, say): another account can plant a link or a
// file under any name there. The rules are plain decisions over owners and
// modes; the platform gathers the facts (path_walk_posix.cc,
// bulletin_lock_posix.cc). Only host/ includes this.
#pragma once

#include <cstdint>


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

// Trust is a chain: a folder entered from a folder others may write counts
// as part of the path only when it belongs to root, to the run's user or to
// the writable folder's owner. One that another account made there (a real
// folder, holding links or files of its own) is not entered: nothing in it
// is followed, read or written for the run.
bool folder_may_be_entered(const FolderFacts& parent, uint32_t folder_owner,
                           uint32_t run_user);

// The account the run acts as (its effective user; POSIX,
// shared_folder_posix.cc). Windows keeps owners in access lists and has no
// such rules; the facts are gathered by the walk (path_walk_posix.h).
uint32_t run_user();

}  // namespace host::detail
