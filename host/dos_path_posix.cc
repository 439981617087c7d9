// Turning a DOS path into a host path on POSIX, by a walk that holds each
// folder open: drive letters, separators, the case-insensitive lookup of
// names that do not exist as spelled and the aliases DOSBox gives names that
// are not DOS names, each looked up in the folder the walk holds. On a
// drive mounted by the DOSBox configuration every name is looked up as
// DOSBox looks it up.
#include "host/dos_path.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/dos_names.h"
#include "host/dos_path_walk_posix.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/host_folder.h"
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

// A name found for a DOS name in the folder the walk is at.
struct Found {
  char name[NAME_MAX + 1] = {};
  size_t length = 0;
};

void take_name(Found& found, const char* name, size_t n) {
  std::memcpy(found.name, name, n);
  found.name[n] = '\0';
  found.length = n;
}

// The case variant of name among the names of the folder open as fd; of
// several, the one that sorts first byte by byte. False when there is none
// or the folder cannot be read.
bool find_case_variant(int fd, const char* name, size_t n, Found& found) {
  std::vector<std::string> names;
  if (!host_folder_names_open(fd, names)) return false;
  const std::string* first = nullptr;
  for (const std::string& candidate : names) {
    if (candidate.size() != n || !same_ignoring_case(candidate.data(), name, n)) continue;
    if (first == nullptr || candidate < *first) first = &candidate;
  }
  if (first != nullptr) take_name(found, first->data(), n);
  return first != nullptr;
}

bool find_dosbox_name(int fd, const char* name, size_t n, Found& found) {
  std::string host_name;
  if (dosbox_find_open(fd, name, n, host_name) != DosboxFind::found ||
      host_name.size() > NAME_MAX) {
    return false;
  }
  take_name(found, host_name.data(), host_name.size());
  return true;
}

// Enters the name (a folder on the way) or ends the walk at it (the last
// name).
int step(Walk& walk, const char* name, size_t n, bool last, const detail::DosWalkWay& way,
         WalkEnd& end) {
  return last ? detail::walk_end(walk, name, n, way.follow, end)
              : detail::walk_into(walk, name, n);
}

// Whether the step just made found nothing at all under the name itself
// (not at the end of a link it followed).
bool name_was_missing(const Walk& walk, int links_before, int error, bool last,
                      const WalkEnd& end) {
  if (!walk.missing || walk.links != links_before) return false;
  return last ? error == 0 && !end.present : error == kNoSuchFile;
}

// Takes a last name that was not there back, so that another spelling of
// it can be tried in the same folder.
void undo_end(Walk& walk, WalkEnd& end, size_t shown_before) {
  detail::walk_release(walk);
  walk.at = end.folder;
  end.folder = detail::WalkedFolder();
  walk.length = shown_before;
  walk.shown[shown_before] = '\0';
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
  size_t n = 0;
  while (const char* name = detail::next_host_name(&text, &n)) {
    const size_t before = walk.length;
    const int error = detail::walk_into(walk, name, n);
    if (error == kNoSuchFile) return error;
    if (error != 0) return blocked(walk, before, name, start.rest, error, shown_whole);
  }
  return 0;
}

void finish_shown(Walk& walk) {
  if (walk.length == 0 && walk.cap >= 2) {
    walk.shown[0] = walk.absolute ? '/' : '.';
    walk.shown[1] = '\0';
  }
}

// Steps through one DOS name: on a DOSBox drive the name DOSBox opens;
// otherwise as spelled (an exact name always wins), then another case, then
// (off a DOSBox drive) one of DOSBox's aliases, each in the folder the walk
// holds. 0, the reason, or kBlocked when the folder cannot be searched or
// entered (the reason in *blocked_by).
constexpr int kBlocked = -1;

int step_dos_name(Walk& walk, const Start& start, const char* name, size_t n, bool last,
                  const detail::DosWalkWay& way, WalkEnd& end, int* blocked_by) {
  const int fd = walk.at.fd;
  Found found;
  int error = 0;
  if (start.dosbox && find_dosbox_name(fd, name, n, found)) {
    error = step(walk, found.name, found.length, last, way, end);
  } else if (n > NAME_MAX) {
    error = kNameTooLong;
  } else {
    const size_t shown_before = walk.length;
    const int links_before = walk.links;
    error = step(walk, name, n, last, way, end);
    if (name_was_missing(walk, links_before, error, last, end)) {
      if (last) undo_end(walk, end, shown_before);
      if (find_case_variant(fd, name, n, found) ||
          (!start.dosbox && find_dosbox_name(fd, name, n, found))) {
        error = step(walk, found.name, found.length, last, way, end);
      } else if (last && way.for_create) {
        error = step(walk, name, n, last, way, end);  // the file to create
      } else {
        return kNoSuchFile;
      }
    }
  }
  if (last && error == 0 && !end.present && !way.for_create) return kNoSuchFile;
  if (error == 0 || error == kNoSuchFile || (last && way.follow)) return error;
  *blocked_by = error;
  return kBlocked;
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
    int blocked_by = 0;
    if (dot || dot_dot) {
      error = dot && !last ? 0 : step(walk, rest, n, last, way, end);
    } else {
      error = step_dos_name(walk, start, rest, n, last, way, end, &blocked_by);
    }
    if (error == kBlocked) return blocked(walk, before, nullptr, rest, blocked_by, shown_whole);
    if (error != 0 || last) return error;
    rest = next;
  }
  return 0;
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
