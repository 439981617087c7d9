// Following a chain of symbolic links to the file at its end.
#include "host/link_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/dos_path.h"
#include "host/dos_path_seen_posix.h"
#include "host/file_io.h"
#include "host/shared_folder.h"

namespace host {

namespace {

// Where a link's text leads, seen from the link at path: an absolute text
// stands alone, a relative one replaces the link's own name.
int join_link_text(char* path, size_t cap, const char* text, size_t length) {
  size_t directory_length = 0;
  if (text[0] != '/') {
    const char* slash = std::strrchr(path, '/');
    directory_length = slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
  }
  if (directory_length + length + 1 > cap) return kNameTooLong;
  std::memcpy(path + directory_length, text, length);
  path[directory_length + length] = '\0';
  return 0;
}

// A link that another account may have planted is not followed: in a
// folder others can write, only links of the run's user or of the folder's
// owner are.
bool may_follow(const char* path, const struct stat& link) {
  detail::FolderFacts folder;
  if (!detail::facts_of_folder_holding(path, folder)) return false;
  return detail::link_may_be_followed(
      folder, static_cast<uint32_t>(link.st_uid), detail::run_user());
}

}  // namespace

namespace detail {

bool link_may_be_followed_at(const char* host_path) {
  struct stat info;
  return lstat(host_path, &info) == 0 && (!S_ISLNK(info.st_mode) || may_follow(host_path, info));
}

}  // namespace detail

namespace {

// The facts of the name at the end of the chain, from its lstat: a name that
// cannot be looked at for another reason than its absence is no regular
// file.
void take_facts(bool seen, const struct stat& info, FileFacts* facts) {
  if (facts == nullptr) return;
  *facts = FileFacts();
  if (!seen) {
    facts->file_or_nothing = errno == ENOENT;
    return;
  }
  facts->present = true;
  facts->file_or_nothing = S_ISREG(info.st_mode);
  facts->owner = static_cast<uint32_t>(info.st_uid);
  facts->group = static_cast<uint32_t>(info.st_gid);
  facts->mode = static_cast<uint32_t>(info.st_mode);
}

// Replaces the link at path with the path its text leads to. Kept out of
// the walk, so that a name that is no link never touches the stack its
// buffer takes.
[[gnu::noinline]] int step_through_link(char* path, size_t cap) {
  char text[kHostPathSize];
  const ssize_t length = readlink(path, text, sizeof text);
  if (length < 0) return errno != 0 ? errno : kIoError;
  if (length == 0) return kNoSuchFile;
  if (static_cast<size_t>(length) == sizeof text) return kNameTooLong;
  return join_link_text(path, cap, text, static_cast<size_t>(length));
}

// The walk of follow_links; with first, the lstat of path just made.
int walk_links(char* path, size_t cap, FileFacts* facts, const struct stat* first) {
  for (int followed = 0;; ++followed) {
    struct stat info;
    // A name that is missing or cannot be looked at is no link: the open
    // that follows reports what is wrong with it.
    bool seen = true;
    if (followed == 0 && first != nullptr) {
      info = *first;
    } else {
      seen = lstat(path, &info) == 0;
    }
    if (!seen || !S_ISLNK(info.st_mode)) {
      take_facts(seen, info, facts);
      return 0;
    }
    if (followed == kMaxLinks) return kLinkLoop;
    if (!may_follow(path, info)) return kAccessDenied;
    const int error = step_through_link(path, cap);
    if (error != 0) return error;
  }
}

}  // namespace

int follow_links(char* path, size_t cap, FileFacts* facts) {
  return walk_links(path, cap, facts, nullptr);
}

int resolve_dos_target(const char* dos_path, char* out, size_t cap, FileFacts* facts) {
  struct stat seen;
  bool looked = false;
  const int error = detail::resolve_dos_path_seen(dos_path, true, out, cap, &seen, &looked);
  return error != 0 ? error : walk_links(out, cap, facts, looked ? &seen : nullptr);
}

}  // namespace host
