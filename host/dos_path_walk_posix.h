// The walk of a DOS path on POSIX: from the drive's folder (or the root, or
// the current folder) by descriptor, each name looked up as the host path
// rules say (dos_path.h) in the folder the walk holds open. Only host/'s
// POSIX files include this.
#pragma once

#include <cstddef>

#include "host/link_target.h"
#include "host/path_walk_posix.h"

namespace host::detail {

struct DosWalkWay {
  bool for_create = false;  // the last name need not exist (its folder must)
  bool follow = false;      // a link as the last name is followed by the rule
};

// Walks dos_path to its last name, showing the host path in shown (cap
// bytes). 0 with end holding the last name's folder open (the caller's to
// release), or the errno-style reason the path cannot be used. Where a
// folder on the way cannot be searched or entered (no search permission, a
// link or folder the rules refuse, a name too long for the file system),
// the rest of the path is shown as spelled and *shown_whole is true, so
// that a path can be shown where it cannot be used.
int walk_dos_path(const char* dos_path, const DosWalkWay& way, WalkEnd& end, char* shown,
                  size_t cap, bool* shown_whole);

// The walk of a DOS path of a file to create or replace: the last name need
// not exist, and a link there is followed by the rule; with facts, what is
// at the end (link_target_posix.cc). 0, or the reason.
int walk_dos_target(const char* dos_path, WalkEnd& end, char* shown, size_t cap,
                    FileFacts* facts);
void facts_of_end(const WalkEnd& end, FileFacts* facts);

}  // namespace host::detail
