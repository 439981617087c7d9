// What the tests ask of the operating system beside child processes: the
// environment, fresh directories and the local date. POSIX:
// os_env_posix.cc; Windows: os_env_windows.cc.
#pragma once

#include <ctime>
#include <string>

namespace test_support {

void set_env(const char* name, const std::string& value);
void unset_env(const char* name);

// Makes a new directory from pattern, which ends in "XXXXXX" (replaced by
// six characters no other directory there has), as mkdtemp does. False when
// none could be made.
bool make_unique_dir(std::string& pattern);

// Whether the operating system enforces the DOS sharing modes (Windows
// does, POSIX has none).
bool sharing_enforced();

// The number of files (descriptors, handles) this process has open.
long open_file_count();

// The local time of now.
std::tm local_time(std::time_t now);

}  // namespace test_support
