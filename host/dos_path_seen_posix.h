// What the POSIX lookup of a DOS path saw of the name it ended on, for the
// link walk that follows it (link_target_posix.cc): a path that exists as
// spelled was looked at whole with lstat, and that look stands for the
// walk's first. Only host/ includes this.
#pragma once

#include <sys/stat.h>

#include <cstddef>

namespace host::detail {

// resolve_dos_path; when the whole path was found as spelled, *looked is
// true and *seen holds its lstat, else *looked is false.
int resolve_dos_path_seen(const char* dos_path, bool for_create, char* out,
                          size_t cap, struct stat* seen, bool* looked);

}  // namespace host::detail
