// Turning a DOS path into a host path: drive letters, separators, the
// case-insensitive lookup of names that do not exist as spelled and the
// aliases DOSBox gives names that are not DOS names. On a drive mounted by
// the DOSBox configuration every name is looked up as DOSBox looks it up.
#include "host/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "host/dos_names.h"
#include "host/dos_path_seen_posix.h"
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

// The host path being built in the caller's buffer. It never ends with a
// slash; an empty absolute path is the root, an empty relative one the
// current directory.
struct HostPath {
  char* text;
  size_t cap;
  size_t length;
  bool absolute;
  bool dosbox;  // on a drive mounted by the DOSBox configuration
};

bool append(HostPath& path, const char* text, size_t n) {
  if (path.length + n + 1 > path.cap) return false;
  std::memcpy(path.text + path.length, text, n);
  path.length += n;
  path.text[path.length] = '\0';
  return true;
}

bool append_component(HostPath& path, const char* name, size_t n) {
  if (path.length > 0 || path.absolute) {
    if (!append(path, "/", 1)) return false;
  }
  return append(path, name, n);
}

void truncate_to(HostPath& path, size_t length) {
  path.length = length;
  path.text[length] = '\0';
}

// Starts the host path at the drive's directory, the root or the current
// directory, and points *rest at the first component.
int start_path(const char* dos_path, HostPath& path, const char** rest) {
  *rest = dos_path;
  if (is_ascii_letter(dos_path[0]) && dos_path[1] == ':') {
    const char* directory = drive_folder(dos_path[0], &path.dosbox);
    if (directory == nullptr) return kNoSuchFile;
    size_t n = std::strlen(directory);
    while (n > 0 && directory[n - 1] == '/') --n;
    path.absolute = directory[0] == '/';
    if (!append(path, directory, n)) return kNameTooLong;
    *rest = dos_path + 2;  // "C:NAME" and "C:\NAME" both start at the drive
    return 0;
  }
  path.absolute = is_separator(dos_path[0]);
  return 0;
}

// Finds the case variant of name in the directory the path names now; of
// several, the one that sorts first byte by byte. False when there is none.
bool find_case_variant(HostPath& path, const char* name, size_t n,
                       char (&found)[NAME_MAX + 1]) {
  const char* directory = path.text;
  if (path.length == 0) directory = path.absolute ? "/" : ".";
  DIR* dir = opendir(directory);
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    const char* candidate = entry->d_name;
    if (std::strlen(candidate) != n ||
        !same_ignoring_case(candidate, name, n)) {
      continue;
    }
    if (!any || std::strcmp(candidate, found) < 0) {
      std::memcpy(found, candidate, n + 1);
      any = true;
    }
  }
  closedir(dir);
  return any;
}

// The host name DOSBox opens for name in the directory the path names now.
DosboxFind find_dosbox_name(HostPath& path, const char* name, size_t n,
                            std::string& found) {
  const char* directory = path.text;
  if (path.length == 0) directory = path.absolute ? "/" : ".";
  return dosbox_find(directory, name, n, found);
}

enum class Step { found, missing, unsearchable, too_long };

Step append_found(HostPath& path, const std::string& found) {
  return append_component(path, found.data(), found.size()) ? Step::found
                                                             : Step::too_long;
}

// Appends one component, spelled as on disk when only a case variant or an
// alias of it exists; on a DOSBox drive, the name DOSBox opens.
Step resolve_component(HostPath& path, const char* name, size_t n) {
  const size_t before = path.length;
  std::string alias_of;
  if (path.dosbox) {
    switch (find_dosbox_name(path, name, n, alias_of)) {
      case DosboxFind::found:
        return append_found(path, alias_of);
      case DosboxFind::missing:     // a name DOS cannot spell, a new file:
      case DosboxFind::unreadable:  // as below (the open reports why)
        break;
    }
  }
  if (!append_component(path, name, n)) return Step::too_long;
  struct stat info;
  if (lstat(path.text, &info) == 0) return Step::found;  // exact wins
  if (errno == ENOTDIR) return Step::missing;
  // Any other reason (no search permission, a name too long for the file
  // system): the rest is taken as spelled and the open reports the reason.
  if (errno != ENOENT) return Step::unsearchable;
  char found[NAME_MAX + 1];
  truncate_to(path, before);
  const bool any = find_case_variant(path, name, n, found);
  if (!any && !path.dosbox &&
      find_dosbox_name(path, name, n, alias_of) == DosboxFind::found) {
    return append_found(path, alias_of);
  }
  append_component(path, any ? found : name, n);  // same length: it fits
  return any ? Step::found : Step::missing;
}

// Walks the components of rest onto path. Empty components (doubled
// separators) are skipped, "." is dropped and ".." is kept for the host.
int walk_components(const char* rest, bool for_create, HostPath& path) {
  bool look_up = true;
  for (rest = skip_separators(rest); *rest != '\0';) {
    const size_t n = component_length(rest);
    const char* next = skip_separators(rest + n);
    const bool last = *next == '\0';
    const bool dot = n == 1 && rest[0] == '.';
    const bool dot_dot = n == 2 && rest[0] == '.' && rest[1] == '.';
    if (dot) {
      // nothing to add
    } else if (dot_dot || !look_up) {
      if (!append_component(path, rest, n)) return kNameTooLong;
    } else {
      switch (resolve_component(path, rest, n)) {
        case Step::found:
          break;
        case Step::missing:
          if (!(last && for_create)) return kNoSuchFile;
          break;
        case Step::unsearchable:
          look_up = false;
          break;
        case Step::too_long:
          return kNameTooLong;
      }
    }
    rest = next;
  }
  return 0;
}

// Appends the components of rest as spelled. Most paths exist as spelled:
// one lstat of the whole path then stands for the lookup name by name.
bool spell_components(const char* rest, HostPath& path) {
  for (rest = skip_separators(rest); *rest != '\0';) {
    const size_t n = component_length(rest);
    const bool dot = n == 1 && rest[0] == '.';
    if (!dot && !append_component(path, rest, n)) return false;
    rest = skip_separators(rest + n);
  }
  return true;
}

bool exists_as_spelled(const char* rest, HostPath& path, struct stat& info) {
  const size_t start = path.length;
  if (spell_components(rest, path) && path.length > 0 &&
      lstat(path.text, &info) == 0) {
    return true;
  }
  truncate_to(path, start);
  return false;
}

}  // namespace

int spell_dos_path(const char* dos_path, char* out, size_t cap) {
  if (out == nullptr || cap == 0) return kNameTooLong;
  out[0] = '\0';
  if (dos_path == nullptr || dos_path[0] == '\0') return kNoSuchFile;
  HostPath path{out, cap, 0, false, false};
  const char* rest = nullptr;
  int error = start_path(dos_path, path, &rest);
  if (error == 0 && !spell_components(rest, path)) error = kNameTooLong;
  if (error == 0 && path.length == 0 &&
      !append(path, path.absolute ? "/" : ".", 1)) {
    error = kNameTooLong;
  }
  if (error != 0) out[0] = '\0';
  return error;
}

namespace detail {

int resolve_dos_path_seen(const char* dos_path, bool for_create, char* out,
                          size_t cap, struct stat* seen, bool* looked) {
  *looked = false;
  if (out == nullptr || cap == 0) return kNameTooLong;
  out[0] = '\0';
  if (dos_path == nullptr || dos_path[0] == '\0') return kNoSuchFile;
  HostPath path{out, cap, 0, false, false};
  const char* rest = nullptr;
  int error = start_path(dos_path, path, &rest);
  // On a DOSBox drive a name that exists as spelled may still stand for
  // another: a case variant read before it, an alias.
  if (error == 0 && !path.dosbox) *looked = exists_as_spelled(rest, path, *seen);
  if (error == 0 && !*looked) error = walk_components(rest, for_create, path);
  if (error != 0) {
    out[0] = '\0';
    return error;
  }
  if (path.length == 0 && !append(path, path.absolute ? "/" : ".", 1)) {
    return kNameTooLong;
  }
  return 0;
}

}  // namespace detail

int resolve_dos_path(const char* dos_path, bool for_create, char* out,
                     size_t cap) {
  struct stat seen;
  bool looked = false;
  return detail::resolve_dos_path_seen(dos_path, for_create, out, cap, &seen, &looked);
}

}  // namespace host
