// Raw file access through a small table of handles, each a descriptor and
// the position the next transfer starts at.
#include "host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "host/dos_path.h"
#include "host/fault_point.h"
#include "host/transfer_parts.h"
#include "host/handle_table.h"
#include "host/shared_folder.h"

namespace host {

namespace {

struct OpenFile {
  int fd = -1;  // -1: the handle is free
  int64_t position = 0;
};

OpenFile open_files[kMaxHandles];

OpenFile* file_of(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  OpenFile* file = &open_files[handle];
  return file->fd < 0 ? nullptr : file;
}

int free_handle() {
  for (int handle = 0; handle < kMaxHandles; ++handle) {
    if (open_files[handle].fd < 0) return handle;
  }
  return -1;
}

int fail_open(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

int open_once(const char* host_path, int flags) {
  int fd;
  do {
    fd = open(host_path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A file named by a link is opened through it only when the link passes the
// rule for links in folders that other accounts can write (shared_folder.h);
// any other link opens as access denied.
int open_host(const char* host_path, int flags) {
  const int fd = open_once(host_path, flags | O_NOFOLLOW);
  if (fd >= 0 || errno != ELOOP) return fd;
  if (!detail::link_may_be_followed_at(host_path)) {
    errno = EACCES;
    return -1;
  }
  return open_once(host_path, flags);
}

// Only a regular file is a file to DOS programs: a folder, a FIFO, a device
// or a socket under a file's name is refused as DOS refuses a directory
// opened as a file.
bool is_regular_file(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// One system call: a read into bytes, or a write of const bytes.
ssize_t move_once(int fd, uint8_t* bytes, size_t length, off_t at) {
  return pread(fd, bytes, length, at);
}
ssize_t move_once(int fd, const uint8_t* bytes, size_t length, off_t at) {
  return pwrite(fd, bytes, length, at);
}

// Moves length bytes at the file's position, over interruptions (and, for a
// write, partial transfers); the position advances by what moved. -1 when
// nothing moved because of an error (errno tells which).
template <typename Byte>
long transfer(OpenFile& file, Byte* bytes, size_t length) {
  if (length > static_cast<size_t>(LONG_MAX)) length = LONG_MAX;
  size_t done = 0;
  while (done < length) {
    const off_t at =
        static_cast<off_t>(file.position) + static_cast<off_t>(done);
    const ssize_t moved = move_once(file.fd, bytes + done, length - done, at);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0 && done == 0) return -1;
    if (moved <= 0) break;
    done += static_cast<size_t>(moved);
    if (detail::stops_when_short(bytes)) break;
  }
  file.position += static_cast<int64_t>(done);
  return static_cast<long>(done);
}

}  // namespace

namespace detail {

int handle_adopt(int fd) {
  const int handle = free_handle();
  if (handle >= 0) open_files[handle] = OpenFile{fd, 0};
  return handle;
}

int handle_fd(int handle) {
  const OpenFile* file = file_of(handle);
  return file == nullptr ? -1 : file->fd;
}

// DOS knows no "not a directory" and reports a directory, a read-only
// medium or a refused operation all as access denied.
int dos_open_error(int posix_error) {
  switch (posix_error) {
    case ENOTDIR:
      return kNoSuchFile;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENXIO:  // a socket, or a device without its driver
      return kAccessDenied;
    case EMFILE:
    case ENFILE:
      return kTooManyOpen;
    default:
      return posix_error;
  }
}

}  // namespace detail

// POSIX has no sharing modes: the one asked for is accepted and not
// enforced, and other programs may open the same file meanwhile.
int open_existing(const char* dos_path, Access access, Sharing sharing,
                  int* error) {
  (void)sharing;
  int injected = 0;
  if (detail::fault_point(Op::open, &injected)) {
    return fail_open(error, injected);
  }
  char host_path[kHostPathSize];
  const int unspelled = spell_dos_path(dos_path, host_path, sizeof host_path);
  if (unspelled != 0) return fail_open(error, unspelled);
  const int handle = free_handle();
  if (handle < 0) return fail_open(error, kTooManyOpen);
  // Non-blocking, so that a FIFO or a device planted under the name cannot
  // make the open wait; on a regular file the flag changes nothing.
  const int flags = (access == Access::read_only ? O_RDONLY : O_RDWR) |
                    O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  // Most paths exist as spelled; only a miss looks the path up name by name.
  int fd = open_host(host_path, flags);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    const int unresolved =
        resolve_dos_path(dos_path, false, host_path, sizeof host_path);
    if (unresolved != 0) return fail_open(error, unresolved);
    fd = open_host(host_path, flags);
  }
  if (fd < 0) return fail_open(error, detail::dos_open_error(errno));
  if (!is_regular_file(fd)) {
    close(fd);
    return fail_open(error, kAccessDenied);
  }
  open_files[handle] = OpenFile{fd, 0};
  if (error != nullptr) *error = 0;
  return handle;
}

// The descriptor is released even when the switch makes the call fail.
int close_file(int handle) {
  int injected = 0;
  const bool fault = detail::fault_point(Op::close, &injected);
  OpenFile* file = file_of(handle);
  if (file == nullptr) return -1;
  const int fd = file->fd;
  *file = OpenFile();
  // Linux releases the descriptor even when close is interrupted.
  const bool closed = close(fd) == 0 || errno == EINTR;
  if (fault) {
    errno = injected;
    return -1;
  }
  return closed ? 0 : -1;
}

int seek_file(int handle, int64_t position) {
  int injected = 0;
  const bool fault = detail::fault_point(Op::seek, &injected);
  OpenFile* file = file_of(handle);
  if (fault || file == nullptr || position < 0) return -1;
  file->position = position;
  return 0;
}

long read_file(int handle, void* buffer, size_t length) {
  return detail::checked_transfer(Op::read, file_of(handle), static_cast<uint8_t*>(buffer),
                                  length, transfer<uint8_t>);
}

long write_file(int handle, const void* buffer, size_t length) {
  return detail::checked_transfer(Op::write, file_of(handle),
                                  static_cast<const uint8_t*>(buffer), length,
                                  transfer<const uint8_t>);
}

int64_t file_size(int handle) {
  const OpenFile* file = file_of(handle);
  struct stat info;
  if (file == nullptr || fstat(file->fd, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

}  // namespace host
