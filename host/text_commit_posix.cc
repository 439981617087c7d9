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
#include "host/path_walk_posix.h"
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


// A descriptor opened only to walk through a folder cannot be synced: the
// folder is opened again, relative to itself.
void sync_folder(Native folder) {
  const int fd = openat(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

bool same_folder(Native first, Native second) {
  struct stat a;
  struct stat b;
  return fstat(static_cast<int>(first), &a) == 0 && fstat(static_cast<int>(second), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int at(Native folder) { return static_cast<int>(folder); }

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

int probe_replaceable(Native, const char*, bool&) { return 0; }

bool no_hard_links(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP ||
         error == EMLINK;
}

int link_name(Native folder, const char* from, const char* to, bool&) {
  return linkat(at(folder), last_name(from), at(folder), last_name(to), 0) == 0 ? 0
                                                                               : reason(errno);
}

int move_to_free_name(Native folder, const char* from, const char* to, bool&) {
  return renameat(at(folder), last_name(from), at(folder), last_name(to)) == 0 ? 0
                                                                              : reason(errno);
}

int rename_over(Native folder, const char* from, const char* to, bool& busy) {
  return move_to_free_name(folder, from, to, busy);
}

// The renames made durable: the folders flushed.
void pair_in_place(Native first_folder, const char*, Native second_folder, const char*) {
  sync_folder(first_folder);
  if (!same_folder(first_folder, second_folder)) sync_folder(second_folder);
}

}  // namespace host::detail
