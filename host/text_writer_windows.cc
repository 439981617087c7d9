// Creating and removing the new text files on Windows: a new file is
// created beside the file it will replace, under a name no other file has.
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"
#include "host/windows_parts.h"

namespace host {

namespace {

constexpr int kCreateAttempts = 100;

int fail_create(TextWriter& writer, int error) {
  detail::text_fail(writer, error);
  return writer.error;
}

// Creates the new file under a fresh name; its Windows handle, or
// INVALID_HANDLE_VALUE with the reason in *error.
HANDLE create_new_file(TextWriter& writer, int* error) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    *error =
        detail::sibling_name(writer.target, writer.temp, sizeof writer.temp);
    if (*error != 0) return INVALID_HANDLE_VALUE;
    detail::WidePath wide;
    if (!detail::widen(writer.temp, wide)) {
      *error = kNameTooLong;
      break;
    }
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
  writer.temp[0] = '\0';
  return INVALID_HANDLE_VALUE;
}

void remove_file(const char* host_path) {
  detail::WidePath wide;
  if (detail::widen(host_path, wide)) (void)DeleteFileW(wide.text);
}

}  // namespace

namespace detail {

const char kHostSeparator = '\\';

uint64_t unique_bits() {
  LARGE_INTEGER ticks;
  QueryPerformanceCounter(&ticks);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
         static_cast<uint64_t>(ticks.QuadPart) ^
         (static_cast<uint64_t>(now.dwHighDateTime) << 20) ^ now.dwLowDateTime;
}

}  // namespace detail

int text_create_beside(const char* dos_target, TextWriter& writer) {
  writer = TextWriter();
  int error = 0;
  if (detail::fault_point(Op::open, &error)) return fail_create(writer, error);
  error =
      resolve_dos_path(dos_target, true, writer.target, sizeof writer.target);
  if (error != 0) return fail_create(writer, error);
  detail::WidePath wide;
  if (!detail::widen(writer.target, wide)) {
    return fail_create(writer, kNameTooLong);
  }
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail_create(writer, kAccessDenied);
  }
  const HANDLE file = create_new_file(writer, &error);
  if (file == INVALID_HANDLE_VALUE) return fail_create(writer, error);
  writer.handle = detail::handle_adopt(file);
  if (writer.handle < 0) {
    CloseHandle(file);
    remove_file(writer.temp);
    writer.temp[0] = '\0';
    return fail_create(writer, kTooManyOpen);
  }
  return 0;
}

void text_discard(TextWriter& writer) {
  if (writer.handle >= 0) (void)close_file(writer.handle);
  writer.handle = -1;
  if (writer.temp[0] != '\0') remove_file(writer.temp);
  writer.temp[0] = '\0';
  writer.used = 0;
  detail::text_fail(writer, EBADF);  // nothing left to commit
}

}  // namespace host
