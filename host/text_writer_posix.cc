// Creating and removing the new text files on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/dos_path_walk_posix.h"
#include "host/native_file.h"
#include "host/path_walk_posix.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr int kCreateAttempts = 100;

// Creates the new file under a fresh name; its descriptor, or -1 with the
// reason in *error.
int create_descriptor(TextWriter& writer, int* error) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    *error =
        detail::sibling_name(writer.target, writer.temp, sizeof writer.temp);
    if (*error != 0) return -1;
    // Its owner's only until the old file's owner and mode are given to it
    // (text_commit_posix.cc), so nobody reads or writes it meanwhile.
    const int fd = openat(static_cast<int>(writer.folder), detail::last_name(writer.temp),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) {
      *error = detail::dos_open_error(errno);
      writer.temp[0] = '\0';
      return -1;
    }
  }
  writer.temp[0] = '\0';
  *error = EEXIST;
  return -1;
}

}  // namespace

namespace detail {

const char kHostSeparator = '/';

uint64_t unique_bits() {
  static const uint64_t process = static_cast<uint64_t>(getpid());
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (process << 32) ^
         static_cast<uint64_t>(now.tv_nsec) ^
         (static_cast<uint64_t>(now.tv_sec) << 20);
}

// Write permission as an open for writing would see it: with the run's
// effective user and groups.
bool write_refused(const TextWriter& writer) {
  return writer.old.present &&
         faccessat(static_cast<int>(writer.folder), last_name(writer.target), W_OK,
                   AT_EACCESS) != 0 &&
         errno != ENOENT;
}

int find_target(const char* dos_target, char* target, size_t cap, FileFacts* facts,
                Native* folder) {
  WalkEnd end;
  const int error = walk_dos_target(dos_target, end, target, cap, facts);
  if (error == 0) {
    *folder = end.folder.fd;
    end.folder.fd = -1;
  }
  walk_release(end);
  return error;
}

int create_new_file(TextWriter& writer, int* error) {
  const int fd = create_descriptor(writer, error);
  if (fd < 0) return -1;
  const int handle = handle_adopt(fd);
  if (handle < 0) {
    close(fd);
    remove_file(writer.folder, writer.temp);
    writer.temp[0] = '\0';
    *error = kTooManyOpen;
  }
  return handle;
}

void remove_file(Native folder, const char* host_path) {
  (void)unlinkat(static_cast<int>(folder), last_name(host_path), 0);
}

}  // namespace detail

}  // namespace host
