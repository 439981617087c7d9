/*
 * Reads, replaces and removes small files and makes chains of folders with plain POSIX calls,
 * handing each failure back as an errno value. The functions share no state and close what they
 * open before they return. A replacement is written in full by write_all to a temporary file,
 * flushed and closed before the rename, so whoever opens the path finds the old content or the
 * new, not a part.
 */
#include "host/settings_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

constexpr size_t kMaxBytes = 64 * 1024;

int write_all(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing ends as EIO, since retrying it could loop for ever.
    if (n <= 0) return n < 0 ? errno : EIO;
    at += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int read_plain_file(const std::string& path, std::string* text) {
  // O_NONBLOCK keeps open from waiting for a FIFO's writer. The type is then judged on the open
  // descriptor, so the file checked is the file read.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (static_cast<size_t>(info.st_size) > kMaxBytes) {
    error = EFBIG;
  }
  text->clear();
  char buffer[4096];
  while (error == 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // The file may grow after fstat, so the limit is held here too: 65536 bytes pass, one more is
    // EFBIG.
    if (text->size() > kMaxBytes) error = EFBIG;
  }
  close(fd);
  return error;
}

int replace_file(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  // With no slash, npos + 1 wraps to 0 and the temporary file goes in the current folder.
  std::string temp = path.substr(0, slash + 1) + ".tobrax-setup-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // mkostemp creates the file with mode 0600; fchmod sets 0644 whatever the umask.
  int error = fchmod(fd, 0644) == 0 ? write_all(fd, text) : errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temp.c_str());
  return error;
}

int make_folders(const std::string& path) {
  // Starting at 1 passes over a leading slash: "/a/b" tries "/a" at 2, then "/a/b" at 4.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string folder = path.substr(0, at);
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return ENOTDIR;
      continue;
    }
    if (errno != ENOENT) return errno;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int remove_file(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int remove_empty_folder(const std::string& path) {
  // POSIX lets rmdir report a folder that holds something as either ENOTEMPTY or EEXIST.
  if (rmdir(path.c_str()) == 0 || errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) {
    return 0;
  }
  return errno;
}

}  // namespace host
