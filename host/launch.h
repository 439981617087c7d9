// Starting a program of this package in place of the current process, for
// the launcher that the systemd units run: where the running executable
// lives, running as the owner of a folder, and the exec itself.
#pragma once

#include <cstddef>

namespace host {

// The folder that holds the running executable, into out (cap bytes).
// 0, or the errno value.
int own_folder(char* out, size_t cap);

// When the process runs as root, it takes on the user and group that own
// host_path (all supplementary groups dropped); otherwise nothing changes.
// 0, or the errno value. *uid is the user the process runs as afterwards.
int become_owner_of(const char* host_path, unsigned* uid);

// Sets an environment variable for this process and the program it starts.
// 0, or the errno value.
int set_environment(const char* name, const char* value);

// Replaces the process by the program at host_path with argv (nullptr
// ended, argv[0] included) and the current environment. Returns only on
// failure, with the errno value.
int replace_process(const char* host_path, char* const argv[]);

}  // namespace host
