// The steps of putting a new pair of text files in place of the old pair
// that each platform takes its own way: text_commit.cc runs them in order.
// Only host/ includes this.
#pragma once

#include "host/dos_path.h"
#include "host/text_file.h"

namespace host::detail {

// The old first file kept under a second name while the pair is replaced.
struct OldFile {
  char path[kHostPathSize];
  bool kept;   // path names the old file
  bool moved;  // the old file left its own name (no second name possible)
};

// Writes out, flushes to disk and closes a new file, which takes its old
// file's permission bits or attributes. 0, or the reason it failed.
int finish_new_file(TextWriter& writer);

// Waits until both old files may be replaced (Windows replaces no file that
// another program holds open). 0, or the reason they may not.
int await_replaceable(const char* first_target, const char* second_target);

// Gives the old first file a second name (counted as a rename). 0 with
// old_file.kept false when there is no old file.
int keep_old_file(const char* target, OldFile& old_file);

// Moves a new file over its target (counted as a rename). 0, or the reason.
int move_over(const char* from, const char* to);

// The first move failed: the old first file is where it was, or is put back.
void let_old_file_go(const char* target, const OldFile& old_file);

// The second move failed: the old first file returns over the new one;
// should even that fail, its second name stays (a stray file, no lost
// bulletin).
void restore_old_file(const char* target, const OldFile& old_file);

// Both new files are in place: makes that durable (best effort).
void pair_in_place(const char* first_target, const char* second_target);

}  // namespace host::detail
