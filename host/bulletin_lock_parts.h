// What the POSIX and the Windows bulletin locks supply to the portable one
// (bulletin_lock.cc). Only host/ includes this.
#pragma once

#include "host/native_file.h"

namespace host::detail {

// Opens the lock file at path (its last name in folder, where a walk holds
// it), creating it when missing, never through a
// link and without waiting; only a file that may serve as the lock is
// kept (POSIX: a regular file of the run's user or of the folder's owner;
// Windows: a disk file). 0, or the DOS reason.
int open_lock_file(Native folder, const char* path, Native* out);

}  // namespace host::detail
