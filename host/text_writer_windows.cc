// Creating and removing the new text files on Windows.
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "host/fault_point.h"
#include "host/link_target.h"
#include "host/file_io.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"
#include "host/native_file.h"
#include "host/windows_parts.h"

namespace host {

namespace {

// Supplies the Windows side of the text writer: the target is resolved, then checked for the
// read-only attribute, and only then is a new file created beside it and entered in the handle
// table. writer.temp carries the result between steps and is left empty when creation fails. Files
// are reached by path alone, so the folder argument goes unused.
constexpr int kCreateAttempts = 100;

// Creates the new file under a fresh name; its Windows handle, or
// INVALID_HANDLE_VALUE with the reason in *error.
HANDLE create_native(TextWriter& writer, int* error) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    *error =
        detail::sibling_name(writer.target, writer.temp, sizeof writer.temp);
    if (*error != 0) return INVALID_HANDLE_VALUE;
    detail::WidePath wide;
    if (!detail::widen(writer.temp, wide)) {
      *error = kNameTooLong;
      break;
    }
    // CREATE_NEW fails on a taken name instead of opening it, so an existing file is not
    // overwritten and the loop draws another suffix. Share mode 0 keeps others from opening the
    // file meanwhile.
    const HANDLE file = CreateFileW(wide.text, GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD failure = GetLastError();
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
      *error = detail::dos_error(failure);
      break;
    }
    *error = EEXIST;
  }
  // text_discard deletes whatever temp names, so a name not created here must not stay in it.
  writer.temp[0] = '\0';
  return INVALID_HANDLE_VALUE;
}

}  // namespace

namespace detail {

const char kHostSeparator = '\\';

uint64_t unique_bits() {
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  static const uint64_t process = GetCurrentProcessId();
  return (process << 32) ^
         static_cast<uint64_t>(ticks.QuadPart) ^
         (static_cast<uint64_t>(now.dwHighDateTime) << 20) ^ now.dwLowDateTime;
}

// A read-only attribute keeps the file as it is, as DOS keeps it.
bool write_refused(const TextWriter& writer) {
  // Here mode holds Windows file attributes; an absent target is not refused.
  return writer.old.present && (writer.old.mode & FILE_ATTRIBUTE_READONLY) != 0;
}

int create_new_file(TextWriter& writer, int* error) {
  const HANDLE file = create_native(writer, error);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const int handle = handle_adopt(reinterpret_cast<Native>(file));
  if (handle < 0) {
    // Closed before removal, because a handle opened without sharing would make DeleteFileW fail.
    CloseHandle(file);
    remove_file(writer.folder, writer.temp);
    writer.temp[0] = '\0';
    *error = kTooManyOpen;
  }
  return handle;
}

int find_target(const char* dos_target, char* target, size_t cap, FileFacts* facts,
                Native* folder) {
  *folder = kNoNative;
  return resolve_dos_target(dos_target, target, cap, facts);
}

void remove_file(Native, const char* host_path) {
  WidePath wide;
  if (widen(host_path, wide)) (void)DeleteFileW(wide.text);
}

}  // namespace detail

}  // namespace host
