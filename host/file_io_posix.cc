// The primitives of the handle table on POSIX: descriptors, positioned
// reads and writes, fstat for the size, fsync, flock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_path.h"
#include "host/dos_path_walk_posix.h"
#include "host/native_file.h"
#include "host/path_walk_posix.h"

namespace host::detail {

namespace {

// Opens name in the walked folder, never through a link: the walk followed
// the links the rule allows, so a link found here now was put in place
// after the walk looked.
int open_in(int folder, const char* name, const OpenWay& way, Native* out) {
  const int flags = (way.access == Access::read_only ? O_RDONLY : O_RDWR) | O_NONBLOCK |
                    O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  int fd;
  do {
    fd = openat(folder, name, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? EACCES : errno;
  struct stat info;
  const int error = fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : kNotRegular;
  if (error != 0) {
    close(fd);
    return error;
  }
  *out = fd;
  return 0;
}

int open_at_end(int error, WalkEnd& end, const OpenWay& way, Native* out) {
  if (error == 0 && !end.present) error = ENOENT;
  if (error == 0) error = open_in(end.folder.fd, end.name, way, out);
  walk_release(end);
  return error;
}

}  // namespace

const bool kLooksUpMissingNames = true;

// POSIX has no sharing modes: the one asked for is accepted and not
// enforced, and other programs may open the same file meanwhile. The open
// does not block, so that a FIFO or a device planted under the name cannot
// make it wait (on a regular file the flag changes nothing); the one fstat
// after it keeps out all but regular files. Every open, of a file of the
// BBS or of the sysop, is made at the end of a walk of its path.
int native_open(const char* host_path, const OpenWay& way, Native* out) {
  WalkEnd end;
  return open_at_end(walk_host_path(host_path, true, end), end, way, out);
}

int native_open_dos(const char* dos_path, const OpenWay& way, Native* out) {
  WalkEnd end;
  char shown[host::kHostPathSize];
  bool shown_whole = false;
  const int error =
      walk_dos_path(dos_path, DosWalkWay{false, true}, end, shown, sizeof shown, &shown_whole);
  return open_at_end(error, end, way, out);
}

int native_open_in(Native folder, const char* host_path, const OpenWay& way, Native* out) {
  return open_in(static_cast<int>(folder), last_name(host_path), way, out);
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

bool name_missing_in(Native folder, const char* host_path) {
  struct stat seen;
  return fstatat(static_cast<int>(folder), last_name(host_path), &seen,
                 AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT;
}

void native_release_folder(Native folder) {
  if (folder >= 0) close(static_cast<int>(folder));
}

Native native_same_folder(Native folder) {
  if (folder < 0) return kNoNative;
  const int fd = fcntl(static_cast<int>(folder), F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? kNoNative : fd;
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
