// The steps of putting a new pair of text files in place of the old pair
// that each platform takes its own way; text_commit.cc runs them in order
// and undoes them. Each step that another program can hold up (Windows
// replaces no file that another program holds open) sets busy, and is
// tried again for a bounded time. Only host/ includes this.
#pragma once

#include "host/dos_path.h"
#include "host/native_file.h"
#include "host/text_file.h"

namespace host::detail {

// link_name's answer where the file system has no hard links (on Windows).
inline constexpr int kLinksUnsupported = -4;
// Whether a failed link_name (or the failure switch in its place) means the
// file system has no hard links.
bool no_hard_links(int error);

// Gives the new file, written and still its owner's only, the owner and
// the permission bits of the regular file it replaces (POSIX; before the
// flush to disk). A failure is remembered in the writer.
void take_old_owner_and_mode(TextWriter& writer);
// Gives the new file, closed, the attributes of the file it replaces
// (Windows); a read-only old file is not replaced.
void take_old_attributes(TextWriter& writer);

// Each step names its files by host paths whose last names are in folder,
// where a walk holds it (POSIX: every step is made relative to it; Windows
// holds no folder and uses the paths).
//
// 0 when the old file at target may be replaced now, or the reason.
int probe_replaceable(Native folder, const char* target, bool& busy);
// A second name to the file at from: 0, EEXIST when the name is taken,
// kLinksUnsupported, or the reason.
int link_name(Native folder, const char* from, const char* to, bool& busy);
// Moves from to the free name to (no file is replaced). 0, or the reason.
int move_to_free_name(Native folder, const char* from, const char* to, bool& busy);
// Moves from over to, replacing it. 0, or the reason.
int rename_over(Native folder, const char* from, const char* to, bool& busy);
// Both new files are in place: makes that durable (best effort).
void pair_in_place(Native first_folder, const char* first_target, Native second_folder,
                   const char* second_target);

}  // namespace host::detail
