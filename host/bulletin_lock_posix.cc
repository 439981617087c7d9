// Opening the bulletin lock file on POSIX (the lock itself is flock(2), in
// file_io_posix.cc).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/bulletin_lock_parts.h"
#include "host/file_io.h"
#include "host/path_walk_posix.h"
#include "host/shared_folder.h"

namespace host::detail {

namespace {

// A lock file is used only when it is a regular file of the run's user or of
// the folder's owner: anything else under its name was planted, and
// another account could hold it against every run.
// A lock file of our own that everyone may open (as earlier runs made it)
// is closed to accounts outside the folder's owner and group. The folder
// is looked at only for a lock file of another account: the run's own is
// trusted whoever owns the folder.
bool trusted_lock_file(int folder, int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const uint32_t owner = static_cast<uint32_t>(info.st_uid);
  const uint32_t user = run_user();
  if (owner != user) {
    FolderFacts facts;
    return facts_of_folder(folder, facts) && lock_owner_trusted(facts, owner, user);
  }
  if ((info.st_mode & 07) != 0) (void)fchmod(fd, info.st_mode & 0660);
  return true;
}

}  // namespace

// Read-only is enough for a lock, so a lock file that another node's user
// created serves this one; no account outside the folder's owner and group
// may open a new one (0660 less the umask). Never through a link, and
// without waiting on a FIFO.
int open_lock_file(Native folder, const char* path, Native* out) {
  const int at = static_cast<int>(folder);
  int fd;
  do {
    fd = openat(at, last_name(path),
                O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0660);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? kAccessDenied : dos_open_error(errno);
  if (!trusted_lock_file(at, fd)) {
    close(fd);
    return kAccessDenied;
  }
  *out = fd;
  return 0;
}

}  // namespace host::detail
