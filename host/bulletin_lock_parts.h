// What the POSIX and the Windows bulletin locks share. Only host/ includes
// this.
#pragma once

#include "host/dos_path.h"

namespace host::detail {

// The lock file of the pair whose plain bulletin is dos_plain_path: beside
// the file the path stands for, once any link is followed. 0, or the
// errno-style reason it cannot be named.
int lock_file_path(const char* dos_plain_path, char (&out)[kHostPathSize]);

}  // namespace host::detail
