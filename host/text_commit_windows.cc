// The steps of a pair commit on Windows: each new file takes its old file's
// attributes (hidden, system, archive) once it is closed; the old first
// file's second name is a hard link; the moves are MoveFileExW, written
// through to disk. A step fails as held up while another program holds
// the file open. A read-only old file is never replaced, as on DOS.
#include <windows.h>

#include <cerrno>

#include "host/file_io.h"
#include "host/text_commit_parts.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"
#include "host/windows_parts.h"

namespace host::detail {

namespace {

constexpr DWORD kMoveReplacing = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Attributes a new file takes from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Paths {
  WidePath from;
  WidePath to;
};

bool widen_pair(const char* from, const char* to, Paths& paths) {
  return widen(from, paths.from) && widen(to, paths.to);
}

// The DOS reason of the failure just seen, and whether it is another
// program holding the file.
int failure_of(bool& busy) {
  const DWORD failure = GetLastError();
  busy = held_by_another(failure);
  return dos_error(failure);
}

bool links_unsupported(DWORD failure) {
  return failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION ||
         failure == ERROR_TOO_MANY_LINKS;
}

int move(const char* from, const char* to, DWORD flags, bool& busy) {
  Paths paths;
  if (!widen_pair(from, to, paths)) return kNameTooLong;
  if (MoveFileExW(paths.from.text, paths.to.text, flags)) return 0;
  return failure_of(busy);
}

}  // namespace

void take_old_owner_and_mode(TextWriter&) {}

// The old file's attributes, as its lookup at create time saw them. A
// read-only old file is not replaced: access denied, as on DOS.
void take_old_attributes(TextWriter& writer) {
  if (!writer.old.present) return;
  const DWORD old_attributes = writer.old.mode;
  if ((old_attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    text_fail(writer, kAccessDenied);
    return;
  }
  const DWORD kept = old_attributes & kKeptAttributes;
  if (kept == 0) return;
  WidePath wide;
  if (!widen(writer.temp, wide)) {
    text_fail(writer, kNameTooLong);
    return;
  }
  if (!SetFileAttributesW(wide.text, kept)) text_fail(writer, dos_error(GetLastError()));
}

// Free when no other program holds the old file open in a way that keeps it
// from being replaced (without sharing its removal).
int probe_replaceable(Native, const char* target, bool& busy) {
  WidePath wide;
  if (!widen(target, wide)) return kNameTooLong;
  const HANDLE probe =
      CreateFileW(wide.text, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;  // gone meanwhile
    return failure_of(busy);
  }
  CloseHandle(probe);
  return 0;
}

bool no_hard_links(int error) { return error == kLinksUnsupported; }

int link_name(Native, const char* from, const char* to, bool& busy) {
  Paths paths;
  if (!widen_pair(from, to, paths)) return kNameTooLong;
  if (CreateHardLinkW(paths.to.text, paths.from.text, nullptr)) return 0;
  const DWORD failure = GetLastError();
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return EEXIST;
  if (links_unsupported(failure)) return kLinksUnsupported;
  busy = held_by_another(failure);
  return dos_error(failure);
}

int move_to_free_name(Native, const char* from, const char* to, bool& busy) {
  return move(from, to, MOVEFILE_WRITE_THROUGH, busy);
}

int rename_over(Native, const char* from, const char* to, bool& busy) {
  return move(from, to, kMoveReplacing, busy);
}

// The moves were written through: nothing is left to flush.
void pair_in_place(Native, const char*, Native, const char*) {}

}  // namespace host::detail
