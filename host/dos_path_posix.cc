// Turning a DOS path into a host path on POSIX, by a walk that holds each
// folder open: drive letters, separators, the case-insensitive lookup of
// names that do not exist as spelled and the aliases DOSBox gives names that
// are not DOS names, each looked up in the folder the walk holds. On a
// drive mounted by the DOSBox configuration every name is looked up as
// DOSBox looks it up.
#include "host/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "host/dos_names.h"
#include "host/dos_path_walk_posix.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/file_io.h"

namespace host {

namespace {

using detail::component_length;
using detail::is_ascii_letter;
using detail::is_separator;
using detail::same_ignoring_case;
using detail::skip_separators;
using detail::Walk;
using detail::WalkEnd;

// Where a DOS path starts: the drive's folder (a host path), the root or
// the current folder; and the first DOS name after it.
struct Start {
  const char* folder = "";  // host path of the drive's folder, "" for none
  bool absolute = false;
  bool dosbox = false;      // on a drive mounted by the DOSBox configuration
  const char* rest = "";
};

int start_of(const char* dos_path, Start& start) {
  start.rest = dos_path;
  if (is_ascii_letter(dos_path[0]) && dos_path[1] == ':') {
    const char* directory = drive_folder(dos_path[0], &start.dosbox);
    if (directory == nullptr) return kNoSuchFile;
    start.folder = directory;
    start.absolute = directory[0] == '/';
    start.rest = dos_path + 2;  // "C:NAME" and "C:\NAME" both start at the drive
    return 0;
  }
  start.absolute = is_separator(dos_path[0]);
  return 0;
}

// The host path being spelled in the caller's buffer (spell_dos_path).
struct Spelled {
  char* text;
  size_t cap;
  size_t length;
  bool absolute;
};

bool append(Spelled& path, const char* text, size_t n) {
  if (path.length + n + 1 > path.cap) return false;
  std::memcpy(path.text + path.length, text, n);
  path.length += n;
  path.text[path.length] = '\0';
  return true;
}

bool append_component(Spelled& path, const char* name, size_t n) {
  if ((path.length > 0 || path.absolute) && !append(path, "/", 1)) return false;
  return append(path, name, n);
}

// What the lookup of one DOS name in the walk's folder came to.
enum class Step { found, missing, unsearchable };

struct Lookup {
  Step step = Step::missing;
  int error = 0;  // why the folder could not be searched
  char name[NAME_MAX + 1] = {};
  size_t length = 0;
};

void take_name(Lookup& lookup, const char* name, size_t n) {
  std::memcpy(lookup.name, name, n);
  lookup.name[n] = '\0';
  lookup.length = n;
}

// The case variant of name among the names of the folder open as fd; of
// several, the one that sorts first byte by byte. False when there is none
// or the folder cannot be read.
bool find_case_variant(int fd, const char* name, size_t n, Lookup& lookup) {
  const int listing = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return false;
  }
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    const char* candidate = entry->d_name;
    if (std::strlen(candidate) != n || !same_ignoring_case(candidate, name, n)) continue;
    if (!any || std::strcmp(candidate, lookup.name) < 0) {
      take_name(lookup, candidate, n);
      any = true;
    }
  }
  closedir(dir);
  return any;
}

bool take_dosbox_name(int fd, const char* name, size_t n, Lookup& lookup) {
  std::string found;
  if (dosbox_find_open(fd, name, n, found) != DosboxFind::found || found.size() > NAME_MAX) {
    return false;
  }
  take_name(lookup, found.data(), found.size());
  return true;
}

// Looks the DOS name up in the folder the walk holds: as DOSBox does on a
// DOSBox drive, then as spelled, then in another case, then (off a DOSBox
// drive) among DOSBox's aliases.
Lookup look_up(const Walk& walk, bool dosbox, const char* name, size_t n) {
  Lookup lookup;
  const int fd = walk.at.fd;
  if (dosbox && take_dosbox_name(fd, name, n, lookup)) {
    lookup.step = Step::found;
    return lookup;
  }
  if (n > NAME_MAX) {
    lookup.step = Step::unsearchable;
    lookup.error = kNameTooLong;
    return lookup;
  }
  take_name(lookup, name, n);
  struct stat info;
  if (fstatat(fd, lookup.name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    lookup.step = Step::found;  // exact wins
    return lookup;
  }
  if (errno == ENOTDIR) return lookup;
  // Any other reason (no search permission): the rest is taken as spelled
  // and the use reports the reason.
  if (errno != ENOENT) {
    lookup.step = Step::unsearchable;
    lookup.error = errno;
    return lookup;
  }
  if (find_case_variant(fd, name, n, lookup) ||
      (!dosbox && take_dosbox_name(fd, name, n, lookup))) {
    lookup.step = Step::found;
  } else {
    take_name(lookup, name, n);
  }
  return lookup;
}

// Shows the names of text from its start on as spelled ('/' and, for DOS
// names, '\' separate).
bool show_rest(Walk& walk, const char* text, bool dos) {
  for (;;) {
    while (*text == '/' || (dos && *text == '\\')) ++text;
    if (*text == '\0') return true;
    size_t n = 0;
    while (text[n] != '\0' && text[n] != '/' && !(dos && text[n] == '\\')) ++n;
    if (!(n == 1 && text[0] == '.') && !detail::walk_show(walk, text, n)) return false;
    text += n;
  }
}

// A folder on the way cannot be searched or entered: the path is shown as
// spelled from where the step began.
int blocked(Walk& walk, size_t shown_before, const char* host_rest, const char* dos_rest,
            int error, bool* shown_whole) {
  walk.length = shown_before;
  walk.shown[shown_before] = '\0';
  const bool fits = (host_rest == nullptr || show_rest(walk, host_rest, false)) &&
                    show_rest(walk, dos_rest, true);
  *shown_whole = fits;
  return fits ? error : kNameTooLong;
}

// Enters the drive's folder, name by name from the root (or the current
// folder).
int enter_drive(Walk& walk, const Start& start, bool* shown_whole) {
  const char* text = start.folder;
  while (*text != '\0') {
    while (*text == '/') ++text;
    size_t n = 0;
    while (text[n] != '\0' && text[n] != '/') ++n;
    if (n == 0) break;
    const size_t before = walk.length;
    const int error = detail::walk_into(walk, text, n);
    if (error == kNoSuchFile) return error;
    if (error != 0) return blocked(walk, before, text, start.rest, error, shown_whole);
    text += n;
  }
  return 0;
}

void finish_shown(Walk& walk) {
  if (walk.length == 0 && walk.cap >= 2) {
    walk.shown[0] = walk.absolute ? '/' : '.';
    walk.shown[1] = '\0';
  }
}

int walk_names(Walk& walk, const Start& start, const detail::DosWalkWay& way, WalkEnd& end,
               bool* shown_whole) {
  int error = enter_drive(walk, start, shown_whole);
  if (error != 0) return error;
  const char* rest = skip_separators(start.rest);
  if (*rest == '\0') return detail::walk_end(walk, ".", 1, way.follow, end);
  while (*rest != '\0') {
    const size_t n = component_length(rest);
    const char* next = skip_separators(rest + n);
    const bool last = *next == '\0';
    const bool dot = n == 1 && rest[0] == '.';
    const bool dot_dot = n == 2 && rest[0] == '.' && rest[1] == '.';
    const size_t before = walk.length;
    Lookup lookup;
    if (dot || dot_dot) {
      lookup.step = Step::found;
      take_name(lookup, rest, n);
    } else {
      lookup = look_up(walk, start.dosbox, rest, n);
    }
    if (lookup.step == Step::unsearchable) {
      return blocked(walk, before, nullptr, rest, lookup.error, shown_whole);
    }
    if (lookup.step == Step::missing && !(last && way.for_create)) return kNoSuchFile;
    if (last) {
      error = detail::walk_end(walk, lookup.name, lookup.length, way.follow, end);
      if (error != 0 && error != kNoSuchFile && !way.follow) {
        return blocked(walk, before, nullptr, rest, error, shown_whole);
      }
      return error;
    }
    if (!dot) {
      error = detail::walk_into(walk, lookup.name, lookup.length);
      if (error == kNoSuchFile) return error;
      if (error != 0) return blocked(walk, before, nullptr, rest, error, shown_whole);
    }
    rest = next;
  }
  return detail::walk_end(walk, ".", 1, way.follow, end);
}

}  // namespace

int spell_dos_path(const char* dos_path, char* out, size_t cap) {
  if (out == nullptr || cap == 0) return kNameTooLong;
  out[0] = '\0';
  if (dos_path == nullptr || dos_path[0] == '\0') return kNoSuchFile;
  Start start;
  int error = start_of(dos_path, start);
  Spelled path{out, cap, 0, start.absolute};
  if (error == 0) {
    size_t n = std::strlen(start.folder);
    while (n > 0 && start.folder[n - 1] == '/') --n;
    if (!append(path, start.folder, n)) error = kNameTooLong;
  }
  for (const char* rest = skip_separators(start.rest); error == 0 && *rest != '\0';) {
    const size_t n = component_length(rest);
    const bool dot = n == 1 && rest[0] == '.';
    if (!dot && !append_component(path, rest, n)) error = kNameTooLong;
    rest = skip_separators(rest + n);
  }
  if (error == 0 && path.length == 0 && !append(path, path.absolute ? "/" : ".", 1)) {
    error = kNameTooLong;
  }
  if (error != 0) out[0] = '\0';
  return error;
}

namespace detail {

int walk_dos_path(const char* dos_path, const DosWalkWay& way, WalkEnd& end, char* shown,
                  size_t cap, bool* shown_whole) {
  *shown_whole = false;
  walk_release(end);
  if (shown == nullptr || cap == 0) return kNameTooLong;
  shown[0] = '\0';
  if (dos_path == nullptr || dos_path[0] == '\0') return kNoSuchFile;
  Start start;
  int error = start_of(dos_path, start);
  if (error != 0) return error;
  Walk walk;
  error = walk_begin(walk, start.absolute, shown, cap);
  if (error == 0) error = walk_names(walk, start, way, end, shown_whole);
  if (error == 0 || *shown_whole) finish_shown(walk);
  walk_release(walk);
  if (error == 0) {
    *shown_whole = true;
  } else {
    walk_release(end);
    if (!*shown_whole) shown[0] = '\0';
  }
  return error;
}

}  // namespace detail

int resolve_dos_path(const char* dos_path, bool for_create, char* out, size_t cap) {
  WalkEnd end;
  bool shown_whole = false;
  const int error =
      detail::walk_dos_path(dos_path, detail::DosWalkWay{for_create, false}, end, out, cap,
                            &shown_whole);
  detail::walk_release(end);
  return error == 0 || shown_whole ? 0 : error;
}

}  // namespace host
