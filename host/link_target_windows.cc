// The file a bulletin path stands for, on Windows: a symbolic link or a
// junction (a reparse point) is followed to the file it names, as Windows
// itself resolves it. A link whose file is missing cannot be resolved by
// Windows: it is left as it is, and replacing the bulletin replaces the
// link with the new file.
#include "host/link_target.h"

#include <windows.h>

#include "host/dos_path.h"
#include "host/file_io.h"
#include "host/windows_parts.h"

namespace host {

namespace {

// The facts of a file from its attributes.
void take_facts(DWORD attributes, FileFacts* facts) {
  if (facts == nullptr) return;
  *facts = FileFacts();
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  facts->present = true;
  facts->file_or_nothing =
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  facts->mode = attributes;
}

// The facts of the file at path, once a link was followed to it.
int facts_at(const char* path, FileFacts* facts) {
  if (facts == nullptr) return 0;
  detail::WidePath wide;
  if (!detail::widen(path, wide)) return kNameTooLong;
  take_facts(GetFileAttributesW(wide.text), facts);
  return 0;
}

}  // namespace

int follow_links(char* path, size_t cap, FileFacts* facts) {
  detail::WidePath wide;
  if (!detail::widen(path, wide)) return kNameTooLong;
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    take_facts(attributes, facts);
    return 0;
  }
  const HANDLE file = CreateFileW(wide.text, 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_CANT_RESOLVE_FILENAME) return kLinkLoop;
    take_facts(attributes, facts);
    return 0;
  }
  detail::WidePath final_path;
  const DWORD n = GetFinalPathNameByHandleW(file, final_path.text, kHostPathSize,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (n == 0) {
    take_facts(attributes, facts);
    return 0;
  }
  if (n >= kHostPathSize) return kNameTooLong;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, final_path.text, -1, path,
                                        static_cast<int>(cap), nullptr, nullptr);
  return bytes > 0 ? facts_at(path, facts) : kNameTooLong;
}

int resolve_dos_target(const char* dos_path, char* out, size_t cap, FileFacts* facts) {
  const int error = resolve_dos_path(dos_path, true, out, cap);
  return error != 0 ? error : follow_links(out, cap, facts);
}

}  // namespace host
