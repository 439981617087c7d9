// Reading a small file named by a host path (not a DOS path), such as a
// configuration file of another program, a chunk at a time. Only regular
// files are read: a directory, a device or a pipe is refused at open, so a
// read never waits on a writer.
#pragma once

#include <cstddef>

namespace host {

// The reason host_file_open gives for a name that is not a regular file.
inline constexpr int kNotARegularFile = -2;

struct HostFileReader {
  int handle = -1;
};

// 0, or the errno value of the failed open, or kNotARegularFile.
int host_file_open(const char* host_path, HostFileReader& reader);
// Bytes read into buffer (at most length), 0 at the end, or -1 with the errno
// value in *error.
long host_file_read(HostFileReader& reader, void* buffer, size_t length,
                    int* error);
void host_file_close(HostFileReader& reader);

}  // namespace host
