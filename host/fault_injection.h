// The failure switch for tests: makes the k-th call of one kind of host
// operation fail the way a real disk does. Every host operation counts its
// calls; when the switch is off (the default) a call costs one test of a
// global flag.
#pragma once

namespace host {

enum class Op { open, read, write, seek, close, sync, rename, count };

// Arms the switch: the k-th call (from 1, counted from now) of op fails.
// For open, seek, close, sync and rename the call fails with error (an errno
// value such as 5 EIO). For read and write, error 0 means a short transfer
// (half the bytes asked for, at least one fewer), any other value a failed
// call with that error (28 ENOSPC for a full disk).
void fault_arm(Op op, long k, int error);
void fault_disarm();      // switch off and reset every counter
long fault_calls(Op op);  // calls of op since the last arm or disarm
bool fault_fired();       // the armed fault has happened

}  // namespace host
