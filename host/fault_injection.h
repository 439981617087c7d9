// The failure switch for tests: makes the k-th call of one kind of host
// operation fail the way a real disk does. Every host operation counts its
// calls; when the switch is off (the default) a call costs a counter
// increment and one test of a global flag.
//
// What counts as which kind: open_existing, text_open_read and
// text_create_beside are opens; read_file and the buffer loads of
// text_read_line are reads; write_file and the buffer flushes of a text file
// are writes; seek_file is a seek; close_file, text_close and the closes of a
// commit are closes; the flush to disk of each new text file is a sync; the
// hard link (or move aside) of the old first file and the two renames of a
// commit are renames; the open of the bulletin lock file is an open, and
// each try for the lock a lock. Clean-up after a failure (removing new
// files, putting the old first file back), letting the lock go and the flush
// of the directory are not counted and never fail on purpose.
#pragma once

namespace host {

enum class Op { open, read, write, seek, close, sync, rename, lock, count };

// Arms the switch: the k-th call (from 1, counted from now) of op fails.
// For open, seek, close, sync, rename and lock the call fails with error (an errno
// value such as 5 EIO). For read and write, error 0 means a short transfer
// (half the bytes asked for, at least one fewer), any other value a failed
// call with that error (28 ENOSPC for a full disk).
void fault_arm(Op op, long k, int error);
void fault_disarm();      // switch off and reset every counter
long fault_calls(Op op);  // calls of op since the last arm or disarm
bool fault_fired();       // the armed fault has happened

}  // namespace host
