// The primitives of the handle table on Windows: Windows handles opened
// with CreateFileW, whose share flags carry the DOS sharing mode so that
// Windows enforces it against every other open of the file; positioned
// ReadFile and WriteFile; FlushFileBuffers; LockFileEx.
#include <windows.h>

#include <cerrno>

#include "host/dos_path.h"
#include "host/native_file.h"
#include "host/windows_parts.h"

namespace host::detail {

namespace {

HANDLE native_of(Native file) { return reinterpret_cast<HANDLE>(file); }

// What other programs may do with the file while it is open here.
// Compatibility mode shares reading and writing: a BBS under DOSBox or
// NTVDM keeps its own files open while TOBRAXS runs, and each side must
// still open them.
DWORD share_flags(Sharing sharing) {
  switch (sharing) {
    case Sharing::deny_none:
    case Sharing::compatibility:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case Sharing::deny_write:
      return FILE_SHARE_READ;
    case Sharing::deny_read_write:
      return 0;
  }
  return 0;
}

OVERLAPPED at_position(int64_t position) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
  return where;
}

}  // namespace

// Windows finds names case-insensitively itself.
const bool kLooksUpMissingNames = false;

int native_open(const char* host_path, const OpenWay& way, Native* out) {
  WidePath wide;
  if (!widen(host_path, wide)) return kNameTooLong;
  const DWORD wanted =
      way.access == Access::read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const DWORD share =
      way.sysop_file ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                     : share_flags(way.sharing);
  // A directory opens as no file: without backup semantics CreateFileW
  // refuses it with access denied, as DOS does.
  const HANDLE file = CreateFileW(wide.text, wanted, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return dos_error(GetLastError());
  // A device or a pipe is no file: refused as a directory is.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return kNotRegular;
  }
  *out = reinterpret_cast<Native>(file);
  return 0;
}

// Most paths exist as spelled; only a miss looks the path up name by name
// (where the host's names are case-sensitive).
int native_open_dos(const char* dos_path, const OpenWay& way, Native* out) {
  char host_path[kHostPathSize];
  const int unspelled = spell_dos_path(dos_path, host_path, sizeof host_path);
  if (unspelled != 0) return unspelled;
  int failure = native_open(host_path, way, out);
  if (failure != 0 && kLooksUpMissingNames && dos_open_error(failure) == kNoSuchFile) {
    const int unresolved = resolve_dos_path(dos_path, false, host_path, sizeof host_path);
    if (unresolved != 0) return unresolved;
    failure = native_open(host_path, way, out);
  }
  return failure;
}

int native_open_in(Native, const char* host_path, const OpenWay& way, Native* out) {
  return native_open(host_path, way, out);
}

// The codes are DOS codes already.
int dos_open_error(int host_error) {
  return host_error == kNotRegular ? kAccessDenied : host_error;
}

long native_read_at(Native file, uint8_t* bytes, size_t length, int64_t at) {
  OVERLAPPED where = at_position(at);
  DWORD moved = 0;
  if (ReadFile(native_of(file), bytes, static_cast<DWORD>(length), &moved, &where)) {
    return static_cast<long>(moved);
  }
  const DWORD failure = GetLastError();
  if (failure == ERROR_HANDLE_EOF) return 0;
  errno = dos_error(failure);
  return -1;
}

long native_write_at(Native file, const uint8_t* bytes, size_t length, int64_t at) {
  OVERLAPPED where = at_position(at);
  DWORD moved = 0;
  if (WriteFile(native_of(file), bytes, static_cast<DWORD>(length), &moved, &where)) {
    return static_cast<long>(moved);
  }
  errno = dos_error(GetLastError());
  return -1;
}

int64_t native_size(Native file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(native_of(file), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int native_sync(Native file) {
  return FlushFileBuffers(native_of(file)) ? 0 : dos_error(GetLastError());
}

bool native_close(Native file) {
  if (CloseHandle(native_of(file))) return true;
  errno = kIoError;
  return false;
}

// LockFileEx: Windows lets the lock go when the handle closes, and when its
// holder ends in any way, so no lock outlives its run.
int native_try_lock(Native file) {
  OVERLAPPED whole{};
  if (LockFileEx(native_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                 0, &whole)) {
    return 0;
  }
  const DWORD failure = GetLastError();
  return failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING
             ? kLockHeld
             : dos_error(failure);
}

bool name_missing_in(Native, const char* host_path) {
  WidePath wide;
  return widen(host_path, wide) && GetFileAttributesW(wide.text) == INVALID_FILE_ATTRIBUTES;
}

// Windows holds no folders open: every use is by path.
void native_release_folder(Native) {}
Native native_same_folder(Native) { return kNoNative; }

int64_t clock_ms() { return static_cast<int64_t>(GetTickCount64()); }

void pause_ms(int64_t ms) { Sleep(static_cast<DWORD>(ms)); }

int dos_error(DWORD windows_error) {
  switch (windows_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return kNoSuchFile;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return kAccessDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpen;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kNoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kSharingViolation;
    case ERROR_FILENAME_EXCED_RANGE:
      return kNameTooLong;
    default:
      return kIoError;
  }
}

bool held_by_another(DWORD windows_error) {
  return windows_error == ERROR_SHARING_VIOLATION ||
         windows_error == ERROR_LOCK_VIOLATION ||
         windows_error == ERROR_ACCESS_DENIED;
}

}  // namespace host::detail
