// Reading a host file a chunk at a time, on POSIX.
#include "host/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int host_file_open(const char* host_path, HostFileReader& reader) {
  reader.handle = -1;
  // Non-blocking, so that opening a FIFO does not wait for a writer; the
  // file type is checked right after.
  const int fd = open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return kNotARegularFile;
  }
  reader.handle = fd;
  return 0;
}

long host_file_read(HostFileReader& reader, void* buffer, size_t length,
                    int* error) {
  for (;;) {
    const ssize_t n = read(reader.handle, buffer, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

void host_file_close(HostFileReader& reader) {
  if (reader.handle >= 0) close(reader.handle);
  reader.handle = -1;
}

}  // namespace host
