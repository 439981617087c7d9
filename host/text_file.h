// DOS text files. Reading: a CR LF pair reads as one line feed, a lone CR
// stays, and the byte 0x1A ends the file. Writing: each line feed is written
// as CR LF. A bulletin pair is written to new files beside the targets and
// put in place only when both are complete, so an old pair survives any
// failure whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bulletin_lock.h"
#include "host/dos_path.h"
#include "host/link_target.h"

namespace host {

struct TextReader {
  int handle = -1;
  bool at_end = false;      // end of file or 0x1A seen
  int used = 0;             // bytes in buffer
  int next = 0;             // next unread byte in buffer
  uint8_t buffer[2048] = {};  // a whole bulletin's fourteen lines
};

// 0, or the errno-style reason the file cannot be opened. A reader that
// could not open reads as an empty file.
int text_open_read(const char* dos_path, TextReader& reader);
// The same for the plain bulletin of a pair whose lock is held: where the
// lock found it, without looking it up again.
int text_open_locked(const BulletinLock& lock, TextReader& reader);
// Reads like fgets: at most size - 1 characters, stopping after a line feed
// (kept), then a NUL. Returns false, leaving out untouched, when no character
// was left to read.
bool text_read_line(TextReader& reader, char* out, int size);
void text_close(TextReader& reader);

struct TextWriter {
  int handle = -1;
  intptr_t folder = -1;             // the target's folder, held open by the
                                    // walk that found it (POSIX; -1: none)
  bool failed = false;              // a write or create failed
  int error = 0;                    // errno-style reason of the first failure
  char target[kHostPathSize] = {};  // host path the file will replace
  char temp[kHostPathSize] = {};    // host path of the new file
  FileFacts old;                    // what was seen at target when created
  int used = 0;
  char buffer[1024] = {};
};

// Creates a new, empty file in the directory of dos_target, to take its place
// later. 0, or the errno-style reason.
int text_create_beside(const char* dos_target, TextWriter& writer);
// The same for the plain bulletin of a pair whose lock is held: where the
// lock found it, without looking it up again.
int text_create_locked(const BulletinLock& lock, TextWriter& writer);
// Appends text, writing each line feed as CR LF. A failure is remembered.
void text_write(TextWriter& writer, const char* text, size_t length);
// Appends bytes as they are (a web page keeps its own line ends).
void text_write_bytes(TextWriter& writer, const char* bytes, size_t length);
// Flushes both new files to disk and renames them over their targets, each
// taking its old file's permission bits. On any failure neither target is
// changed (a first rename already done is undone) and both new files are
// removed. 0, or the errno-style reason.
int text_commit_pair(TextWriter& first, TextWriter& second);
// The same for one file alone: flushed to disk, given its old file's
// permission bits and renamed over its target; on failure the target is
// unchanged and the new file removed. 0, or the errno-style reason.
int text_commit(TextWriter& writer);
// Removes a new file that will not be committed.
void text_discard(TextWriter& writer);

}  // namespace host
