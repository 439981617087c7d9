// Following a chain of symbolic links to the file at its end, by the walk
// that holds each folder open (path_walk_posix.h).
#include "host/link_target.h"

#include <sys/stat.h>

#include <cstring>

#include "host/dos_path.h"
#include "host/dos_path_walk_posix.h"
#include "host/file_io.h"
#include "host/path_walk_posix.h"

namespace host {

namespace detail {

// Resolves a path to the file at the end of its link chain and reports what was seen there. Both
// entry points run a walk that fills a WalkEnd, copy its findings into FileFacts, and then release
// the folder it holds. Facts are written only after a walk without error.
void facts_of_end(const WalkEnd& end, FileFacts* facts) {
  if (facts == nullptr) return;
  *facts = FileFacts();
  if (!end.present) return;
  facts->present = true;
  facts->file_or_nothing = S_ISREG(end.seen.st_mode);
  facts->owner = static_cast<uint32_t>(end.seen.st_uid);
  facts->group = static_cast<uint32_t>(end.seen.st_gid);
  facts->mode = static_cast<uint32_t>(end.seen.st_mode);
}

int walk_dos_target(const char* dos_path, WalkEnd& end, char* shown, size_t cap,
                    FileFacts* facts) {
  bool shown_whole = false;
  const int error =
      walk_dos_path(dos_path, DosWalkWay{true, true}, end, shown, cap, &shown_whole);
  if (error == 0) {
    facts_of_end(end, facts);
  } else {
    shown[0] = '\0';
  }
  return error;
}

}  // namespace detail

// path is read throughout the walk and overwritten only at the very end, so on an error the caller
// still has the old one.
int follow_links(char* path, size_t cap, FileFacts* facts) {
  if (cap == 0) return kNameTooLong;
  char shown[kHostPathSize];
  detail::Walk walk;
  detail::WalkEnd end;
  int error = detail::walk_begin(walk, path[0] == '/', shown, sizeof shown);
  if (error == 0) error = detail::walk_text(walk, path, true, end);
  detail::walk_release(walk);
  if (error == 0) detail::facts_of_end(end, facts);
  detail::walk_release(end);
  if (error != 0) return error;
  // An empty shown means the walk never left its start, which is "/" for an absolute path and "."
  // otherwise.
  const char* result = shown[0] != '\0' ? shown : path[0] == '/' ? "/" : ".";
  const size_t length = std::strlen(result);
  if (length + 1 > cap) return kNameTooLong;
  std::memmove(path, result, length + 1);
  return 0;
}

int resolve_dos_target(const char* dos_path, char* out, size_t cap, FileFacts* facts) {
  detail::WalkEnd end;
  const int error = detail::walk_dos_target(dos_path, end, out, cap, facts);
  detail::walk_release(end);
  return error;
}

}  // namespace host
