// Reading a host file a chunk at a time, on Windows. Host paths are UTF-8.
#include "host/host_file.h"

#include <windows.h>

#include <cerrno>

#include "host/dos_path.h"

namespace host {

namespace {

// Open files sit in a table of four slots, and the handle kept in a HostFileReader is an index
// into it. Opening looks for a free slot, checks what kind of file it got, and only then fills the
// slot; reading looks the HANDLE up by index, and closing frees the slot for the next open.
// Windows errors are turned into errno values in one place, with EIO for those it does not list.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

// The open files, by the small numbers the interface hands out.
HANDLE files[4] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE,
                   INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};

}  // namespace

int host_file_open(const char* host_path, HostFileReader& reader) {
  reader.handle = -1;
  static wchar_t wide[kHostPathSize];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host_path, -1, wide,
                          static_cast<int>(kHostPathSize)) == 0) {
    return ENOENT;
  }
  int slot = 0;
  while (slot < 4 && files[slot] != INVALID_HANDLE_VALUE) ++slot;
  // With four files open, a fifth is refused before Windows is asked, so there is no HANDLE to
  // close here.
  if (slot == 4) return EMFILE;
  HANDLE file = CreateFileW(wide, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return kNotARegularFile;
  }
  files[slot] = file;
  reader.handle = slot;
  return 0;
}

long host_file_read(HostFileReader& reader, void* buffer, size_t length,
                    int* error) {
  DWORD got = 0;
  // A length of 100000 asks for 65536 bytes, so a short count is not the end of the file; only 0
  // is.
  const DWORD ask = length > 0x10000 ? 0x10000 : static_cast<DWORD>(length);
  if (!ReadFile(files[reader.handle], buffer, ask, &got, nullptr)) {
    *error = errno_of(GetLastError());
    return -1;
  }
  return static_cast<long>(got);
}

void host_file_close(HostFileReader& reader) {
  if (reader.handle >= 0) {
    CloseHandle(files[reader.handle]);
    files[reader.handle] = INVALID_HANDLE_VALUE;
  }
  reader.handle = -1;
}

}  // namespace host
