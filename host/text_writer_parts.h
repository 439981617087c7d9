// What the writing and the committing of text files, and the bulletin lock
// beside them, share. Only host/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/native_file.h"
#include "host/text_file.h"

namespace host::detail {

// Marks the writer failed, keeping the first reason (0 counts as EIO).
void text_fail(TextWriter& writer, int error);

// Writes out what the writer has buffered; a failure is remembered.
void text_flush(TextWriter& writer);

// A name of our own in the directory of the host path target:
// ".<name>.tobrax-" followed by ending. 0, or kNameTooLong.
int name_beside(const char* target, const char* ending, char* out,
                size_t cap);

// A fresh candidate name for a new file in the directory of target:
// ".<name>.tobrax-" and six random letters or digits. 0, or kNameTooLong.
int sibling_name(const char* target, char* out, size_t cap);

// What each platform gives the names of new files: the separator of its host
// paths, and bits that differ on every call and in every process.
extern const char kHostSeparator;
uint64_t unique_bits();

// Finds the file a DOS path of a file to create or replace stands for
// (resolve_dos_target), and where a walk holds the folder that holds it
// (POSIX), that folder into *folder (kNoNative on Windows): 0, or the
// reason.
int find_target(const char* dos_target, char* target, size_t cap, FileFacts* facts,
                Native* folder);

// What each platform does with the files themselves.
// True when the writer's old file is there and the run's user may not write
// it (on Windows: read-only); a run does not replace such a bulletin.
bool write_refused(const TextWriter& writer);
// Creates writer.temp, a fresh name beside writer.target, and takes the new
// file into the handle table: its handle, or -1 with the reason in *error
// (no file is then left behind).
int create_new_file(TextWriter& writer, int* error);
// Removes a file of ours (host_path's last name in folder, where a walk
// holds it), quietly.
void remove_file(Native folder, const char* host_path);

}  // namespace host::detail
