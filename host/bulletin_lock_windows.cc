// Opening the bulletin lock file on Windows (the lock itself is LockFileEx,
// in file_io_windows.cc).
#include <windows.h>

#include "host/bulletin_lock_parts.h"
#include "host/file_io.h"
#include "host/windows_parts.h"

namespace host::detail {

// Every other run may open the lock file at the same time. Only a disk file
// serves.
int open_lock_file(Native, const char* path, Native* out) {
  WidePath wide;
  if (!widen(path, wide)) return kNameTooLong;
  const HANDLE file =
      CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return dos_error(GetLastError());
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a device, no lock file
    CloseHandle(file);
    return kAccessDenied;
  }
  *out = reinterpret_cast<Native>(file);
  return 0;
}

}  // namespace host::detail
