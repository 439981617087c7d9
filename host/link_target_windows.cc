// The file a bulletin path stands for, on Windows: a symbolic link or a
// junction (a reparse point) is followed to the file it names, as Windows
// itself resolves it. A link whose file is missing cannot be resolved by
// Windows: it is left as it is, and replacing the bulletin replaces the
// link with the new file.
#include "host/link_target.h"

#include <windows.h>

#include "host/file_io.h"
#include "host/windows_parts.h"

namespace host {

int follow_links(char* path, size_t cap) {
  detail::WidePath wide;
  if (!detail::widen(path, wide)) return kNameTooLong;
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return 0;
  }
  const HANDLE file = CreateFileW(wide.text, 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    return failure == ERROR_CANT_RESOLVE_FILENAME ? kLinkLoop : 0;
  }
  detail::WidePath final_path;
  const DWORD n = GetFinalPathNameByHandleW(file, final_path.text, kHostPathSize,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (n == 0) return 0;
  if (n >= kHostPathSize) return kNameTooLong;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, final_path.text, -1, path,
                                        static_cast<int>(cap), nullptr, nullptr);
  return bytes > 0 ? 0 : kNameTooLong;
}

}  // namespace host
