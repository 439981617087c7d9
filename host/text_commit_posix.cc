// The steps of a pair commit on POSIX: each new file takes its old file's
// owner, then its read and write bits; the old first file's second name is
// a hard link; the moves are renames, and the directories are flushed once
// the pair is in place. Nothing holds a step up: POSIX renames over files
// that other programs hold open.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/file_io.h"
#include "host/native_file.h"
#include "host/shared_folder.h"
#include "host/text_commit_parts.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host::detail {

namespace {

int reason(int error) { return error != 0 ? error : kIoError; }

// The mode a file gets when it is created with nothing to replace: 0666
// less the umask (read back at once, and once a run: the run has one
// thread and sets no umask of its own).
mode_t fresh_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    (void)umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}


void sync_directory(const char* directory) {
  const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

// Gives the new file the owner (where allowed) and group of the regular
// file it replaces, as its lookup at create time saw it, and only then that
// file's read and write bits: nobody the old file kept out can open the new
// one at any moment. With no regular old file it takes the mode a created
// file gets.
void take_old_owner_and_mode(TextWriter& writer) {
  const int fd = static_cast<int>(handle_native(writer.handle));
  const FileFacts& old_file = writer.old;
  mode_t mode;
  if (!old_file.present || !S_ISREG(old_file.mode)) {
    mode = fresh_file_mode();
  } else {
    struct stat new_file;
    if (fstat(fd, &new_file) != 0) {
      text_fail(writer, errno);
      return;
    }
    gid_t group = new_file.st_gid;
    // Mostly root only; where the owner cannot be given the group alone may
    // be.
    if (old_file.owner != new_file.st_uid || old_file.group != new_file.st_gid) {
      if (fchown(fd, old_file.owner, old_file.group) == 0 ||
          fchown(fd, static_cast<uid_t>(-1), old_file.group) == 0) {
        group = old_file.group;
      }
    }
    mode = static_cast<mode_t>(kept_permission_bits(old_file.mode));
    // A group that could not be given gets no more than everyone does.
    if (group != old_file.group) mode &= static_cast<mode_t>(~070 | ((mode & 07) << 3));
  }
  if (fchmod(fd, mode) != 0) text_fail(writer, errno);
}

void take_old_attributes(TextWriter&) {}

int probe_replaceable(const char*, bool&) { return 0; }

bool no_hard_links(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP ||
         error == EMLINK;
}

int link_name(const char* from, const char* to, bool&) {
  return link(from, to) == 0 ? 0 : reason(errno);
}

int move_to_free_name(const char* from, const char* to, bool&) {
  return std::rename(from, to) == 0 ? 0 : reason(errno);
}

int rename_over(const char* from, const char* to, bool&) {
  return std::rename(from, to) == 0 ? 0 : reason(errno);
}

// The renames made durable: the directories flushed.
void pair_in_place(const char* first_target, const char* second_target) {
  char first[kHostPathSize];
  char second[kHostPathSize];
  directory_of(first_target, first);
  directory_of(second_target, second);
  sync_directory(first);
  if (std::strcmp(first, second) != 0) sync_directory(second);
}

}  // namespace host::detail
