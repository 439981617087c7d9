// Walking a host path by descriptor, one folder at a time (POSIX). Each
// folder is opened relative to the one before it without following a link
// (openat with O_PATH | O_NOFOLLOW); a link met on the way is judged where it
// stands by the rule for folders others may write (shared_folder.h), its
// owner and its text taken from one descriptor of the link itself, and then
// walked as the kernel would; a folder entered from a folder others may
// write must belong to root, the run's user or that folder's owner. The
// walk ends holding the folder of the path's last name open, and everything
// the caller does with that name is done relative to it (openat, linkat,
// renameat, unlinkat), so that a folder or link swapped after the walk
// changes nothing the caller does. Only host/'s POSIX files include this.
#pragma once

#include <limits.h>
#include <sys/stat.h>

#include <cstddef>

#include "host/shared_folder.h"

namespace host::detail {

// A folder the walk holds open (an O_PATH descriptor; -1 for none), and what
// the rules ask of it.
struct WalkedFolder {
  int fd = -1;
  FolderFacts facts;
};

// A walk under way (at most kMaxLinks links followed in all): where it is, and the host path as it is shown (links
// on the way keep their names; a link that is the last name is replaced by
// where it leads, as follow_links shows it).
struct Walk {
  WalkedFolder at;
  int links = 0;
  int hidden = 0;  // inside the text of a link that is not the last name
  bool missing = false;  // the last name looked at was not there at all
  char* shown = nullptr;
  size_t cap = 0;
  size_t length = 0;
  bool absolute = false;
};

// Where a walk ended: the folder that holds the last name (open: the
// caller's to release), the name as it is on disk, and what was under it
// when the walk looked (a link not followed).
struct WalkEnd {
  WalkedFolder folder;
  char name[NAME_MAX + 1] = {};
  bool present = false;
  struct stat seen = {};
};

// Starts a walk at the root (absolute) or at the current folder, showing
// the path in shown (cap bytes). 0, or the reason.
int walk_begin(Walk& walk, bool absolute, char* shown, size_t cap);

// Enters the folder name (n bytes, as on disk) of the folder the walk is
// at; "." stays and ".." goes up. A link is followed by the rule. 0, or the
// errno-style reason (kNoSuchFile for a missing name or one that is no
// folder, kAccessDenied for a link or a folder the rules refuse,
// kLinkLoop, kNameTooLong, or the host's reason).
int walk_into(Walk& walk, const char* name, size_t n);

// Ends the walk at name (n bytes) in the folder it is at; with follow, a
// link there is followed by the rule to the name at the end of its chain.
// A missing name is an end too (end.present false): it names the file to
// create. The walk's folder passes to end. 0, or the reason (as walk_into).
int walk_end(Walk& walk, const char* name, size_t n, bool follow, WalkEnd& end);

// Walks the host path text ('/' separates; names as spelled) from where the
// walk is (from the root when text starts with '/') and ends at its last
// name as walk_end does; text naming a folder ends at "." in it.
int walk_text(Walk& walk, const char* text, bool follow, WalkEnd& end);

// Appends a name to the path shown, as a walk that went no further would
// (the rest of a path whose folder cannot be searched). False when it does
// not fit.
bool walk_show(Walk& walk, const char* name, size_t n);

// Closes what a walk or its end holds. Harmless when nothing is held.
void walk_release(Walk& walk);
void walk_release(WalkEnd& end);

// Walks a host path to its last name (host_path names a folder: its ".")
// following links by the rule, showing nothing. 0, or the reason.
int walk_host_path(const char* host_path, bool follow, WalkEnd& end);

// The next name of host path text ('/' separates) from *text on: its start,
// with its length in *n and *text moved past it; nullptr at the end.
const char* next_host_name(const char** text, size_t* n);

// The last name of a host path (all of it when it has no slash).
const char* last_name(const char* host_path);

// Facts of an open folder for the rules: its owner, and whether accounts
// other than that owner may make names in it. False when it cannot be
// looked at.
bool facts_of_folder(int fd, FolderFacts& facts);

}  // namespace host::detail
