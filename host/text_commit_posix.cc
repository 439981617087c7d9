// The steps of a pair commit on POSIX: each new file takes its old file's
// owner, then its read and write bits, and is flushed with fsync; the old first file's
// second name is a hard link (on a file system without hard links it is
// moved aside); the moves are renames, and the directories are flushed
// once the pair is in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/handle_table.h"
#include "host/shared_folder.h"
#include "host/text_commit_parts.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr int kNameAttempts = 100;

using detail::OldFile;

int reason(int error) { return error != 0 ? error : kIoError; }

// One counted rename-class step: the switch, then the system call.
template <typename Call>
int step(Call call) {
  int injected = 0;
  if (detail::fault_point(Op::rename, &injected)) return reason(injected);
  return call() == 0 ? 0 : reason(errno);
}

// The mode a file gets when it is created with nothing to replace: 0666
// less the umask (read back at once; the run has one thread).
mode_t fresh_file_mode() {
  const mode_t mask = umask(0);
  (void)umask(mask);
  return 0666 & ~mask;
}

// Gives the new file, written and still its owner's only, the owner (where
// allowed) and group of the regular file it replaces, and only then that
// file's read and write bits: nobody the old file kept out can open the new
// one at any moment. With no regular old file it takes the mode a created
// file gets.
void take_old_mode(TextWriter& writer) {
  struct stat old_file;
  struct stat new_file;
  const int fd = detail::handle_fd(writer.handle);
  if (fstat(fd, &new_file) != 0) {
    detail::text_fail(writer, errno);
    return;
  }
  mode_t mode = fresh_file_mode();
  if (lstat(writer.target, &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    // Mostly root only; where the owner cannot be given the group alone may
    // be (a (void) cast does not quiet -D_FORTIFY_SOURCE's warning).
    if (old_file.st_uid != new_file.st_uid ||
        old_file.st_gid != new_file.st_gid) {
      if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0 &&
          fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) != 0) {
      }
    }
    mode = static_cast<mode_t>(detail::kept_permission_bits(old_file.st_mode));
    // A group that could not be given gets no more than everyone does.
    if (fstat(fd, &new_file) != 0 || new_file.st_gid != old_file.st_gid) {
      mode &= static_cast<mode_t>(~070 | ((mode & 07) << 3));
    }
  }
  if (fchmod(fd, mode) != 0) detail::text_fail(writer, errno);
}

void sync_new_file(TextWriter& writer) {
  int injected = 0;
  if (detail::fault_point(Op::sync, &injected)) {
    detail::text_fail(writer, injected);
    return;
  }
  const int fd = detail::handle_fd(writer.handle);
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  if (result != 0) detail::text_fail(writer, errno);
}

// The old file's second name, when the file can have none: it is moved
// aside instead, and its name stays empty until the rename that follows.
int move_aside(const char* target, OldFile& old_file) {
  struct stat info;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int error =
        detail::sibling_name(target, old_file.path, kHostPathSize);
    if (error != 0) return error;
    if (lstat(old_file.path, &info) == 0) continue;
    const int moved = step([&] { return std::rename(target, old_file.path); });
    old_file.kept = old_file.moved = moved == 0;
    return moved;
  }
  return EEXIST;
}

bool links_unsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP ||
         error == EMLINK;
}

void sync_directory(const char* directory) {
  const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

namespace detail {

// Writes, flushes and closes a new file; 0, or the reason it failed.
int finish_new_file(TextWriter& writer) {
  if (writer.handle < 0) {
    text_fail(writer, EBADF);
    return writer.error;
  }
  detail::text_flush(writer);
  if (!writer.failed) take_old_mode(writer);
  if (!writer.failed) sync_new_file(writer);
  if (close_file(writer.handle) != 0) text_fail(writer, errno);
  writer.handle = -1;
  return writer.failed ? writer.error : 0;
}

int keep_old_file(const char* target, OldFile& old_file) {
  old_file.kept = old_file.moved = false;
  struct stat info;
  if (lstat(target, &info) != 0) return errno == ENOENT ? 0 : reason(errno);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int error = sibling_name(target, old_file.path, kHostPathSize);
    if (error != 0) return error;
    const int linked = step([&] { return link(target, old_file.path); });
    if (linked == 0) {
      old_file.kept = true;
      return 0;
    }
    if (links_unsupported(linked)) return move_aside(target, old_file);
    if (linked != EEXIST) return linked;
  }
  return EEXIST;
}

// The first rename failed: the old first file is where it was, or is put
// back there.
void let_old_file_go(const char* target, const OldFile& old_file) {
  if (!old_file.kept) return;
  if (old_file.moved) {
    (void)std::rename(old_file.path, target);
  } else {
    remove_file(old_file.path);
  }
}

// The second rename failed: the old first file returns over the new one.
// Should even that fail, its second name stays: better a stray file than a
// lost bulletin.
void restore_old_file(const char* target, const OldFile& old_file) {
  if (old_file.kept) {
    (void)std::rename(old_file.path, target);
  } else {
    remove_file(target);
  }
}

// The renames made durable: the directories flushed.
void pair_in_place(const char* first_target, const char* second_target) {
  char first[kHostPathSize];
  char second[kHostPathSize];
  detail::directory_of(first_target, first);
  detail::directory_of(second_target, second);
  sync_directory(first);
  if (std::strcmp(first, second) != 0) sync_directory(second);
}

// POSIX renames over files that other programs hold open.
int await_replaceable(const char*, const char*) { return 0; }

int move_over(const char* from, const char* to) {
  return step([&] { return std::rename(from, to); });
}

}  // namespace detail

}  // namespace host
