// The walk of a host path by descriptor (path_walk_posix.h).
#include "host/path_walk_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/dos_path.h"
#include "host/file_io.h"
#include "host/link_target.h"

namespace host::detail {

namespace {

constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

int reason(int error) { return error != 0 ? error : kIoError; }

void close_quietly(int fd) {
  if (fd >= 0) close(fd);
}

// Moves the walk to the folder open as fd, whose facts are known.
void move_to(Walk& walk, int fd, const FolderFacts& facts) {
  close_quietly(walk.at.fd);
  walk.at.fd = fd;
  walk.at.facts = facts;
}

bool show(Walk& walk, const char* name, size_t n) {
  if (walk.hidden > 0) return true;
  const bool slash = walk.length > 0 || walk.absolute;
  if (walk.length + (slash ? 1 : 0) + n + 1 > walk.cap) return false;
  if (slash) walk.shown[walk.length++] = '/';
  std::memcpy(walk.shown + walk.length, name, n);
  walk.length += n;
  walk.shown[walk.length] = '\0';
  return true;
}

// The text of the link open as fd (O_PATH), read from that descriptor: the
// link judged is the link read.
int read_link_text(int fd, char (&text)[kHostPathSize]) {
  const ssize_t length = readlinkat(fd, "", text, sizeof text);
  if (length < 0) return reason(errno);
  if (length == 0) return kNoSuchFile;
  if (static_cast<size_t>(length) == sizeof text) return kNameTooLong;
  text[length] = '\0';
  return 0;
}

// A link in the folder the walk is at, open as fd with its lstat in info:
// followed only by the rule, and only so often.
int judge_link(Walk& walk, const struct stat& info) {
  if (walk.links == kMaxLinks) return kLinkLoop;
  ++walk.links;
  if (!walk.at.facts.others_may_write) return 0;  // the folder's own
  return link_may_be_followed(walk.at.facts, static_cast<uint32_t>(info.st_uid), run_user())
             ? 0
             : kAccessDenied;
}

// Opens name in the folder the walk is at, not following a link; its lstat
// into info. The descriptor, or -1 with the reason in *error.
int open_name(Walk& walk, const char* name, size_t n, struct stat& info, int* error) {
  if (n > NAME_MAX) {
    *error = kNameTooLong;
    return -1;
  }
  char spelled[NAME_MAX + 1];
  std::memcpy(spelled, name, n);
  spelled[n] = '\0';
  const int fd = openat(walk.at.fd, spelled, kPathFlags);
  walk.missing = fd < 0 && errno == ENOENT;
  if (fd < 0) {
    *error = errno == ENOTDIR ? kNoSuchFile : reason(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0) {
    *error = reason(errno);
    close(fd);
    return -1;
  }
  *error = 0;
  return fd;
}

bool is_dot(const char* name, size_t n) { return n == 1 && name[0] == '.'; }
bool is_dot_dot(const char* name, size_t n) { return n == 2 && name[0] == '.' && name[1] == '.'; }

// Walks the components of text into the walk's folder, all of them folders.
int enter_text(Walk& walk, const char* text);

// Moves the walk to the root, or to the current folder.
int restart_at(Walk& walk, const char* start) {
  const int fd = open(start, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return reason(errno);
  FolderFacts facts;
  if (!facts_of_folder(fd, facts)) {
    close(fd);
    return kIoError;
  }
  move_to(walk, fd, facts);
  return 0;
}

// Follows the link open as fd: its text read from it, the walk moved along
// that text into the folder it names (for a link that is not the last
// name).
int follow_into(Walk& walk, int fd, const struct stat& info) {
  int error = judge_link(walk, info);
  char text[kHostPathSize];
  if (error == 0) error = read_link_text(fd, text);
  close(fd);
  if (error != 0) return error;
  ++walk.hidden;
  error = enter_text(walk, text);
  --walk.hidden;
  return error;
}

int enter_text(Walk& walk, const char* text) {
  if (text[0] == '/') {
    if (int error = restart_at(walk, "/"); error != 0) return error;
  }
  size_t n = 0;
  while (const char* name = next_host_name(&text, &n)) {
    if (int error = walk_into(walk, name, n); error != 0) return error;
  }
  return 0;
}

}  // namespace

bool facts_of_folder(int fd, FolderFacts& facts) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  facts.owner = static_cast<uint32_t>(info.st_uid);
  facts.others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return true;
}

int walk_begin(Walk& walk, bool absolute, char* shown, size_t cap) {
  walk_release(walk);
  walk.links = 0;
  walk.hidden = 0;
  walk.shown = shown;
  walk.cap = cap;
  walk.length = 0;
  walk.absolute = absolute;
  if (cap == 0) return kNameTooLong;
  shown[0] = '\0';
  return restart_at(walk, absolute ? "/" : ".");
}

bool walk_show(Walk& walk, const char* name, size_t n) { return show(walk, name, n); }

int walk_into(Walk& walk, const char* name, size_t n) {
  if (n == 0 || is_dot(name, n)) return 0;
  struct stat info;
  int error = 0;
  const int fd = open_name(walk, name, n, info, &error);
  if (fd < 0) return error;
  if (!show(walk, name, n)) {
    close(fd);
    return kNameTooLong;
  }
  if (S_ISLNK(info.st_mode)) return follow_into(walk, fd, info);
  if (!S_ISDIR(info.st_mode)) {
    close(fd);
    return kNoSuchFile;
  }
  // Going up leaves the rules where they were; going down into a folder
  // that another account put in a folder it may write is refused.
  if (!is_dot_dot(name, n) && walk.at.facts.others_may_write &&
      !folder_may_be_entered(walk.at.facts, static_cast<uint32_t>(info.st_uid), run_user())) {
    close(fd);
    return kAccessDenied;
  }
  FolderFacts facts;
  facts.owner = static_cast<uint32_t>(info.st_uid);
  facts.others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  move_to(walk, fd, facts);
  return 0;
}

int walk_end(Walk& walk, const char* name, size_t n, bool follow, WalkEnd& end) {
  walk_release(end);
  if (n == 0 || is_dot(name, n) || is_dot_dot(name, n)) {
    if (is_dot_dot(name, n)) {
      if (int error = walk_into(walk, name, n); error != 0) return error;
    }
    name = ".";
    n = 1;
  }
  struct stat info;
  int error = 0;
  const int fd = n == 1 && name[0] == '.' ? -1 : open_name(walk, name, n, info, &error);
  if (fd < 0 && error != 0 && error != kNoSuchFile) return error;
  if (fd >= 0 && follow && S_ISLNK(info.st_mode)) {
    error = judge_link(walk, info);
    char text[kHostPathSize];
    if (error == 0) error = read_link_text(fd, text);
    close(fd);
    if (error != 0) return error;
    // The path shown ends where the link leads, as the link replaces its
    // own name.
    if (text[0] == '/' && walk.hidden == 0) {
      walk.length = 0;
      walk.absolute = true;
      walk.shown[0] = '\0';
    }
    return walk_text(walk, text, follow, end);
  }
  if (fd < 0 && error == 0) {  // "." of the folder the walk is at
    if (fstat(walk.at.fd, &info) != 0) return reason(errno);
  }
  close_quietly(fd);
  if (!(n == 1 && name[0] == '.') && !show(walk, name, n)) return kNameTooLong;
  end.present = error == 0;
  if (end.present) {
    end.seen = info;
  } else {
    end.seen = {};
  }
  std::memcpy(end.name, name, n);
  end.name[n] = '\0';
  end.folder = walk.at;
  walk.at = WalkedFolder();
  return 0;
}

int walk_text(Walk& walk, const char* text, bool follow, WalkEnd& end) {
  if (text[0] == '/') {
    if (int error = restart_at(walk, "/"); error != 0) return error;
  }
  const char* last = nullptr;
  size_t last_length = 0;
  size_t n = 0;
  while (const char* name = next_host_name(&text, &n)) {
    if (last != nullptr) {
      if (int error = walk_into(walk, last, last_length); error != 0) return error;
    }
    last = name;
    last_length = n;
  }
  if (last == nullptr) return walk_end(walk, ".", 1, follow, end);
  return walk_end(walk, last, last_length, follow, end);
}

void walk_release(Walk& walk) {
  close_quietly(walk.at.fd);
  walk.at = WalkedFolder();
}

void walk_release(WalkEnd& end) {
  close_quietly(end.folder.fd);
  end.folder = WalkedFolder();
  end.present = false;
}

int walk_host_path(const char* host_path, bool follow, WalkEnd& end) {
  char shown[kHostPathSize];
  Walk walk;
  int error = walk_begin(walk, host_path[0] == '/', shown, sizeof shown);
  if (error == 0) error = walk_text(walk, host_path, follow, end);
  walk_release(walk);
  return error;
}

const char* next_host_name(const char** text, size_t* n) {
  const char* name = *text;
  while (*name == '/') ++name;
  size_t length = 0;
  while (name[length] != '\0' && name[length] != '/') ++length;
  *text = name + length;
  *n = length;
  return length == 0 ? nullptr : name;
}

const char* last_name(const char* host_path) {
  const char* slash = std::strrchr(host_path, '/');
  return slash == nullptr ? host_path : slash + 1;
}

}  // namespace host::detail
