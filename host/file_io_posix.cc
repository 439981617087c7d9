// The primitives of the handle table on POSIX: descriptors, positioned
// reads and writes, fstat for the size, fsync, flock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/native_file.h"
#include "host/shared_folder.h"

namespace host::detail {

namespace {

int open_once(const char* host_path, int flags) {
  int fd;
  do {
    fd = open(host_path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A file of the BBS named by a link is opened through it only when the link
// passes the rule for links in folders that other accounts can write
// (shared_folder.h); any other link opens as access denied.
int open_host(const char* host_path, int flags) {
  const int fd = open_once(host_path, flags | O_NOFOLLOW);
  if (fd >= 0 || errno != ELOOP) return fd;
  if (!link_may_be_followed_at(host_path)) {
    errno = EACCES;
    return -1;
  }
  return open_once(host_path, flags);
}

}  // namespace

const bool kLooksUpMissingNames = true;

// POSIX has no sharing modes: the one asked for is accepted and not
// enforced, and other programs may open the same file meanwhile. The open
// does not block, so that a FIFO or a device planted under the name cannot
// make it wait (on a regular file the flag changes nothing); the one fstat
// after it keeps out all but regular files.
int native_open(const char* host_path, const OpenWay& way, Native* out) {
  const int flags = (way.access == Access::read_only ? O_RDONLY : O_RDWR) |
                    O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = way.sysop_file ? open_once(host_path, flags) : open_host(host_path, flags);
  if (fd < 0) return errno;
  struct stat info;
  const int error = fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : kNotRegular;
  if (error != 0) {
    close(fd);
    return error;
  }
  *out = fd;
  return 0;
}

// DOS knows no "not a directory" and reports a directory, a read-only
// medium or a refused operation all as access denied; so it reports
// anything but a regular file under a file's name.
int dos_open_error(int posix_error) {
  switch (posix_error) {
    case ENOTDIR:
      return kNoSuchFile;
    case kNotRegular:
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

long native_read_at(Native file, uint8_t* bytes, size_t length, int64_t at) {
  ssize_t moved;
  do {
    moved = pread(static_cast<int>(file), bytes, length, static_cast<off_t>(at));
  } while (moved < 0 && errno == EINTR);
  return static_cast<long>(moved);
}

long native_write_at(Native file, const uint8_t* bytes, size_t length, int64_t at) {
  ssize_t moved;
  do {
    moved = pwrite(static_cast<int>(file), bytes, length, static_cast<off_t>(at));
  } while (moved < 0 && errno == EINTR);
  return static_cast<long>(moved);
}

int64_t native_size(Native file) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

int native_sync(Native file) {
  int result;
  do {
    result = fsync(static_cast<int>(file));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : (errno != 0 ? errno : kIoError);
}

// Linux releases the descriptor even when close is interrupted.
bool native_close(Native file) {
  return close(static_cast<int>(file)) == 0 || errno == EINTR;
}

// flock(2): the kernel lets the lock go when the last descriptor of the
// open file closes, so a holder that ends in any way leaves no stale lock.
int native_try_lock(Native file) {
  int result;
  do {
    result = flock(static_cast<int>(file), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  if (errno == EWOULDBLOCK) return kLockHeld;
  return errno != 0 ? errno : kIoError;
}

bool name_missing(const char* host_path) {
  struct stat seen;
  return lstat(host_path, &seen) != 0 && errno == ENOENT;
}

int64_t clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void pause_ms(int64_t ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace host::detail
