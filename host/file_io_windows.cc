// Raw file access on Windows through a small table of handles, each a
// Windows handle and the position the next transfer starts at. Files are
// opened with CreateFileW and the DOS sharing mode becomes the Windows share
// flags, so that Windows enforces it against every other open of the file.
#include "host/file_io.h"

#include <windows.h>

#include <cerrno>
#include <climits>

#include "host/dos_path.h"
#include "host/fault_point.h"
#include "host/transfer_parts.h"
#include "host/windows_parts.h"

namespace host {

namespace {

struct OpenFile {
  HANDLE file = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE: the handle is free
  int64_t position = 0;
};

OpenFile open_files[kMaxHandles];

// One transfer asks for at most this much; a longer one moves in parts.
constexpr DWORD kMaxTransfer = 1u << 30;

OpenFile* file_of(int handle) {
  if (handle < 0 || handle >= kMaxHandles) return nullptr;
  OpenFile* file = &open_files[handle];
  return file->file == INVALID_HANDLE_VALUE ? nullptr : file;
}

int free_handle() {
  for (int handle = 0; handle < kMaxHandles; ++handle) {
    if (open_files[handle].file == INVALID_HANDLE_VALUE) return handle;
  }
  return -1;
}

int fail_open(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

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

// One transfer at a position: a read into bytes, or a write of const bytes.
// The bytes moved, or -1 with the DOS reason in errno. A read at or past
// the end moves nothing.
long move_once(HANDLE file, uint8_t* bytes, DWORD length, int64_t at) {
  OVERLAPPED where = at_position(at);
  DWORD moved = 0;
  if (ReadFile(file, bytes, length, &moved, &where)) return moved;
  const DWORD failure = GetLastError();
  if (failure == ERROR_HANDLE_EOF) return 0;
  errno = detail::dos_error(failure);
  return -1;
}
long move_once(HANDLE file, const uint8_t* bytes, DWORD length, int64_t at) {
  OVERLAPPED where = at_position(at);
  DWORD moved = 0;
  if (WriteFile(file, bytes, length, &moved, &where)) return moved;
  errno = detail::dos_error(GetLastError());
  return -1;
}

// Moves length bytes at the file's position; the position advances by what
// moved. -1 when nothing moved because of an error (errno tells which).
template <typename Byte>
long transfer(OpenFile& file, Byte* bytes, size_t length) {
  if (length > static_cast<size_t>(LONG_MAX)) length = LONG_MAX;
  size_t done = 0;
  while (done < length) {
    const size_t left = length - done;
    const DWORD part = left > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(left);
    const long moved = move_once(file.file, bytes + done, part,
                                 file.position + static_cast<int64_t>(done));
    if (moved < 0 && done == 0) return -1;
    if (moved <= 0) break;
    done += static_cast<size_t>(moved);
    if (detail::stops_when_short(bytes) && static_cast<DWORD>(moved) < part) break;
  }
  file.position += static_cast<int64_t>(done);
  return static_cast<long>(done);
}

}  // namespace

namespace detail {

int handle_adopt(HANDLE file) {
  const int handle = free_handle();
  if (handle >= 0) open_files[handle] = OpenFile{file, 0};
  return handle;
}

HANDLE handle_native(int handle) {
  const OpenFile* file = file_of(handle);
  return file == nullptr ? INVALID_HANDLE_VALUE : file->file;
}

void handle_forget(int handle) {
  OpenFile* file = file_of(handle);
  if (file == nullptr) return;
  CloseHandle(file->file);
  *file = OpenFile();
}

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

}  // namespace detail

int open_existing(const char* dos_path, Access access, Sharing sharing,
                  int* error) {
  int injected = 0;
  if (detail::fault_point(Op::open, &injected)) {
    return fail_open(error, injected);
  }
  char host_path[kHostPathSize];
  const int unspelled = spell_dos_path(dos_path, host_path, sizeof host_path);
  if (unspelled != 0) return fail_open(error, unspelled);
  detail::WidePath wide;
  if (!detail::widen(host_path, wide)) return fail_open(error, kNameTooLong);
  const int handle = free_handle();
  if (handle < 0) return fail_open(error, kTooManyOpen);
  const DWORD wanted = access == Access::read_only
                           ? GENERIC_READ
                           : GENERIC_READ | GENERIC_WRITE;
  // A directory opens as no file: without backup semantics CreateFileW
  // refuses it with access denied, as DOS does.
  const HANDLE file =
      CreateFileW(wide.text, wanted, share_flags(sharing), nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail_open(error, detail::dos_error(GetLastError()));
  }
  // A device or a pipe is no file: refused as a directory is.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return fail_open(error, kAccessDenied);
  }
  open_files[handle] = OpenFile{file, 0};
  if (error != nullptr) *error = 0;
  return handle;
}

// The Windows handle is released even when the switch makes the call fail.
int close_file(int handle) {
  int injected = 0;
  const bool fault = detail::fault_point(Op::close, &injected);
  OpenFile* file = file_of(handle);
  if (file == nullptr) return -1;
  const HANDLE native = file->file;
  *file = OpenFile();
  const bool closed = CloseHandle(native) != 0;
  if (fault) {
    errno = injected;
    return -1;
  }
  if (!closed) errno = kIoError;
  return closed ? 0 : -1;
}

int seek_file(int handle, int64_t position) {
  int injected = 0;
  const bool fault = detail::fault_point(Op::seek, &injected);
  OpenFile* file = file_of(handle);
  if (fault || file == nullptr || position < 0) return -1;
  file->position = position;
  return 0;
}

long read_file(int handle, void* buffer, size_t length) {
  return detail::checked_transfer(Op::read, file_of(handle), static_cast<uint8_t*>(buffer),
                                  length, transfer<uint8_t>);
}

long write_file(int handle, const void* buffer, size_t length) {
  return detail::checked_transfer(Op::write, file_of(handle),
                                  static_cast<const uint8_t*>(buffer), length,
                                  transfer<const uint8_t>);
}

int64_t file_size(int handle) {
  const OpenFile* file = file_of(handle);
  LARGE_INTEGER size;
  if (file == nullptr || !GetFileSizeEx(file->file, &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

}  // namespace host
