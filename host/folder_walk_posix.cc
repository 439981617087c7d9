// The bounded walk on POSIX: openat(O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK)
// from the parent's descriptor, entries classified by fstatat without
// following links.
#include "host/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Lists a tree of folders depth first and hands each listing to visit. walk_folders opens the root
// and passes its descriptor to Walk::folder, which reads the whole folder, calls visit, then opens
// each subfolder that may_enter allows and calls itself on it. Counts and unreadable folders
// gather in one result shared by all levels; a subfolder that fails to open does not end the walk.
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

EntryKind kind_of(int dir, const char* name) {
  struct stat info;
  if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::other;
  if (S_ISDIR(info.st_mode)) return EntryKind::folder;
  if (S_ISREG(info.st_mode)) return EntryKind::file;
  if (S_ISLNK(info.st_mode)) {
    // The flag 0 follows the link this time; a link that leads nowhere fails here and counts as
    // link.
    return fstatat(dir, name, &info, 0) == 0 && S_ISDIR(info.st_mode) ? EntryKind::folder_link
                                                                      : EntryKind::link;
  }
  return EntryKind::other;
}

struct Walk {
  const FolderWalkLimits& limits;
  const std::function<void(const std::string&, const std::vector<FolderEntry>&)>& visit;
  FolderWalkResult result;

  // Takes ownership of fd.
  void folder(int fd, const std::string& relative, int depth) {
    ++result.folders;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
      // fdopendir takes the descriptor over only when it succeeds, so after a failure it still has
      // to be closed here.
      close(fd);
      result.unreadable.push_back(relative);
      return;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* e = readdir(listing)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      entries.push_back({e->d_name, kind_of(dirfd(listing), e->d_name)});
    }
    visit(relative, entries);
    for (const FolderEntry& entry : entries) {
      // The kind is tested first, so that may_enter counts nothing but folders. With max_depth 6,
      // a folder at depth 6 is still listed, but none below it is opened.
      if (entry.kind != EntryKind::folder || !detail::may_enter(limits, result, depth)) continue;
      const std::string below = relative.empty() ? entry.name : relative + "/" + entry.name;
      // listing stays open until the subfolders are done, as they are opened from its descriptor:
      // one is held per level, at most 7 with max_depth 6.
      const int child = openat(dirfd(listing), entry.name.c_str(), kFolderOpen);
      if (child < 0) {
        result.unreadable.push_back(below);
        continue;
      }
      folder(child, below, depth + 1);
    }
    closedir(listing);
  }
};

}  // namespace

FolderWalkResult walk_folders(
    const std::string& root, const FolderWalkLimits& limits,
    const std::function<void(const std::string&, const std::vector<FolderEntry>&)>& visit) {
  Walk walk{limits, visit, {}};
  // The root itself may be reached through links, as a mount's folder is.
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    walk.result.error = errno;
    return walk.result;
  }
  walk.folder(fd, "", 0);
  return walk.result;
}

}  // namespace host
