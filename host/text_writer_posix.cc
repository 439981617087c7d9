// Creating and removing the new text files on POSIX: a new file is created
// beside the file it will replace (a link followed to the file it names),
// under a name no other file has.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/handle_table.h"
#include "host/link_target.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr int kCreateAttempts = 100;

int fail_create(TextWriter& writer, int error) {
  detail::text_fail(writer, error);
  return writer.error;
}

// Creates the new file under a fresh name; its descriptor, or -1 with the
// reason in *error.
int create_new_file(TextWriter& writer, int* error) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    *error =
        detail::sibling_name(writer.target, writer.temp, sizeof writer.temp);
    if (*error != 0) return -1;
    const int fd = open(
        writer.temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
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
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(getpid()) << 32) ^
         static_cast<uint64_t>(now.tv_nsec) ^
         (static_cast<uint64_t>(now.tv_sec) << 20);
}

}  // namespace detail

int text_create_beside(const char* dos_target, TextWriter& writer) {
  writer = TextWriter();
  int error = 0;
  if (detail::fault_point(Op::open, &error)) return fail_create(writer, error);
  error =
      resolve_dos_path(dos_target, true, writer.target, sizeof writer.target);
  if (error == 0) error = follow_links(writer.target, sizeof writer.target);
  if (error != 0) return fail_create(writer, error);
  struct stat info;
  if (stat(writer.target, &info) == 0 && S_ISDIR(info.st_mode)) {
    return fail_create(writer, kAccessDenied);
  }
  const int fd = create_new_file(writer, &error);
  if (fd < 0) return fail_create(writer, error);
  writer.handle = detail::handle_adopt(fd);
  if (writer.handle < 0) {
    close(fd);
    unlink(writer.temp);
    writer.temp[0] = '\0';
    return fail_create(writer, kTooManyOpen);
  }
  return 0;
}

void text_discard(TextWriter& writer) {
  if (writer.handle >= 0) (void)close_file(writer.handle);
  writer.handle = -1;
  if (writer.temp[0] != '\0') unlink(writer.temp);
  writer.temp[0] = '\0';
  writer.used = 0;
  detail::text_fail(writer, EBADF);  // nothing left to commit
}

}  // namespace host
