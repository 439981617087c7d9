// The steps of a pair commit on Windows: each new file is flushed with
// FlushFileBuffers and takes its old file's attributes (hidden, system,
// archive); the old first file's second name is a hard link (moved aside
// where the file system has none); the moves are MoveFileExW, written
// through to disk.
//
// Windows replaces no file that another program holds open (a caller
// reading the bulletin on another node): the run waits for both old files
// to be free, and each move is tried again, for a bounded time
// (TOBRAX_REPLACE_WAIT seconds, 5 when unset); then the commit fails like a
// failed write. A read-only old file is never replaced, as on DOS.
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/text_commit_parts.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"
#include "host/windows_parts.h"

namespace host {

namespace {

constexpr int kNameAttempts = 100;
constexpr DWORD kRetryPauseMs = 20;
constexpr double kDefaultReplaceWaitSeconds = 5;
constexpr DWORD kMoveReplacing = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// Attributes a new file takes from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Paths {
  detail::WidePath from;
  detail::WidePath to;
};

using detail::OldFile;

ULONGLONG replace_wait_ms() {
  double seconds = kDefaultReplaceWaitSeconds;
  if (const char* text = std::getenv("TOBRAX_REPLACE_WAIT")) {
    char* end = nullptr;
    const double given = std::strtod(text, &end);
    if (end != text && *end == '\0' && given >= 0 && given <= 3600) seconds = given;
  }
  return static_cast<ULONGLONG>(seconds * 1000);
}

// Runs call (a Windows file function) until it succeeds, fails for another
// reason than a file held open elsewhere, or the wait is over. 0, or the
// DOS reason.
template <typename Call>
int until_free(Call call) {
  const ULONGLONG deadline = GetTickCount64() + replace_wait_ms();
  for (;;) {
    if (call()) return 0;
    const DWORD failure = GetLastError();
    if (!detail::held_by_another(failure) || GetTickCount64() >= deadline) {
      return detail::dos_error(failure);
    }
    Sleep(kRetryPauseMs);
  }
}

int reason(int error) { return error != 0 ? error : kIoError; }

// One counted rename-class step: the switch, then the moves.
template <typename Call>
int step(Call call) {
  int injected = 0;
  if (detail::fault_point(Op::rename, &injected)) return reason(injected);
  return until_free(call);
}

bool widen_pair(const char* from, const char* to, Paths& paths) {
  return detail::widen(from, paths.from) && detail::widen(to, paths.to);
}

void sync_new_file(TextWriter& writer) {
  int injected = 0;
  if (detail::fault_point(Op::sync, &injected)) {
    detail::text_fail(writer, injected);
    return;
  }
  if (!FlushFileBuffers(detail::handle_native(writer.handle))) {
    detail::text_fail(writer, detail::dos_error(GetLastError()));
  }
}

// The old file's attributes, given to the new file once it is closed. A
// read-only old file is not replaced: access denied, as on DOS.
void take_old_attributes(TextWriter& writer) {
  Paths paths;
  if (!widen_pair(writer.temp, writer.target, paths)) {
    detail::text_fail(writer, kNameTooLong);
    return;
  }
  const DWORD old_attributes = GetFileAttributesW(paths.to.text);
  if (old_attributes == INVALID_FILE_ATTRIBUTES) return;  // no old file
  if ((old_attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    detail::text_fail(writer, kAccessDenied);
    return;
  }
  const DWORD kept = old_attributes & kKeptAttributes;
  if (kept != 0 && !SetFileAttributesW(paths.from.text, kept)) {
    detail::text_fail(writer, detail::dos_error(GetLastError()));
  }
}

bool exists(const char* host_path) {
  detail::WidePath wide;
  return detail::widen(host_path, wide) &&
         GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES;
}

bool links_unsupported(DWORD failure) {
  return failure == ERROR_NOT_SUPPORTED || failure == ERROR_INVALID_FUNCTION ||
         failure == ERROR_TOO_MANY_LINKS;
}

// Waits until no other program holds the old file open in a way that keeps
// it from being replaced (without sharing its removal). 0 when free or
// missing, or the DOS reason.
int wait_until_replaceable(const char* target) {
  detail::WidePath wide;
  if (!detail::widen(target, wide)) return kNameTooLong;
  if (GetFileAttributesW(wide.text) == INVALID_FILE_ATTRIBUTES) return 0;
  return until_free([&] {
    const HANDLE probe =
        CreateFileW(wide.text, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
    return true;
  });
}

}  // namespace

namespace detail {

// Writes, flushes and closes a new file; 0, or the reason it failed.
int finish_new_file(TextWriter& writer) {
  if (writer.handle < 0) {
    text_fail(writer, EBADF);
    return writer.error;
  }
  text_flush(writer);
  if (!writer.failed) sync_new_file(writer);
  if (close_file(writer.handle) != 0) text_fail(writer, errno);
  writer.handle = -1;
  if (!writer.failed) take_old_attributes(writer);
  return writer.failed ? writer.error : 0;
}

// Gives the old first file its second name: a hard link, or, where the file
// system has none, a move aside.
int keep_old_file(const char* target, OldFile& old_file) {
  old_file.kept = old_file.moved = false;
  if (!exists(target)) return 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int error = sibling_name(target, old_file.path, kHostPathSize);
    if (error != 0) return error;
    if (exists(old_file.path)) continue;
    Paths paths;
    if (!widen_pair(target, old_file.path, paths)) return kNameTooLong;
    bool unsupported = false;
    const int linked = step([&] {
      if (CreateHardLinkW(paths.to.text, paths.from.text, nullptr)) return true;
      unsupported = links_unsupported(GetLastError());
      return false;
    });
    if (linked == 0) {
      old_file.kept = true;
      return 0;
    }
    if (!unsupported) return linked;
    const int moved = until_free(
        [&] { return MoveFileExW(paths.from.text, paths.to.text, MOVEFILE_WRITE_THROUGH); });
    old_file.kept = old_file.moved = moved == 0;
    return moved;
  }
  return EEXIST;
}

// The first move failed: the old first file is where it was, or is put
// back there.
void let_old_file_go(const char* target, const OldFile& old_file) {
  if (!old_file.kept) return;
  if (old_file.moved) {
    Paths paths;
    if (widen_pair(old_file.path, target, paths)) {
      (void)until_free([&] { return MoveFileExW(paths.from.text, paths.to.text, kMoveReplacing); });
    }
  } else {
    remove_file(old_file.path);
  }
}

// The second move failed: the old first file returns over the new one.
// Should even that fail, its second name stays: better a stray file than a
// lost bulletin.
void restore_old_file(const char* target, const OldFile& old_file) {
  if (!old_file.kept) {
    remove_file(target);
    return;
  }
  Paths paths;
  if (widen_pair(old_file.path, target, paths)) {
    (void)until_free([&] { return MoveFileExW(paths.from.text, paths.to.text, kMoveReplacing); });
  }
}

int move_over(const char* from, const char* to) {
  Paths paths;
  if (!widen_pair(from, to, paths)) return kNameTooLong;
  return step([&] { return MoveFileExW(paths.from.text, paths.to.text, kMoveReplacing); });
}

int await_replaceable(const char* first_target, const char* second_target) {
  const int error = wait_until_replaceable(first_target);
  return error != 0 ? error : wait_until_replaceable(second_target);
}

// The moves were written through: nothing is left to flush.
void pair_in_place(const char*, const char*) {}

}  // namespace detail

}  // namespace host
