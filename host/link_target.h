// The file a bulletin path stands for. A bulletin may be a symbolic link
// (into a web folder, a shared directory); a run then replaces the file the
// link names, beside that file, and leaves the link as it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// What follow_links saw of the file at the end of the chain, for the run
// that replaces it: whether a file is there, whether it is a regular file
// (on Windows a disk file) or nothing, and on POSIX its owner, group and
// mode (on Windows its attributes).
struct FileFacts {
  bool present = false;
  bool file_or_nothing = true;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint32_t mode = 0;
};

// Most links followed from one name, as the host allows in a path.
inline constexpr int kMaxLinks = 40;

// The link chain loops or is longer than kMaxLinks.
inline constexpr int kLinkLoop = 40;

// When the host path in path (cap bytes) names a symbolic link, replaces it
// with the path of the file at the end of the link chain; that file need not
// exist (a dangling link names the file to create). A path that names no
// link is left as it is. In a folder that accounts other than its owner may
// write, a link is followed only when it belongs to the run's user or to the
// folder's owner; any other is refused with kAccessDenied. 0, or kLinkLoop,
// kNameTooLong, kAccessDenied, or the errno-style reason a link could not
// be read. With facts, what was seen of the file at the end (only when 0
// is returned).
int follow_links(char* path, size_t cap, FileFacts* facts = nullptr);

// The file a DOS path of a file to create or replace stands for:
// resolve_dos_path (for_create) and then follow_links on its result, with
// their results; where the path exists as spelled, the name is looked at
// once for both.
int resolve_dos_target(const char* dos_path, char* out, size_t cap,
                       FileFacts* facts = nullptr);

}  // namespace host
