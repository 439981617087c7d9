// The bulletin lock on Windows: LockFileEx on the lock file beside the
// plain bulletin. Windows lets the lock go when the handle closes, and when
// its holder ends in any way, so no lock outlives its run. The wait is a
// series of tries, kPauseMs apart. A held lock's handle is a handle of the
// host's table.
#include <windows.h>

#include <cstdint>

#include "host/bulletin_lock.h"
#include "host/bulletin_lock_parts.h"
#include "host/dos_path.h"
#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/link_target.h"
#include "host/text_writer_parts.h"
#include "host/windows_parts.h"

namespace host {

namespace {

constexpr DWORD kPauseMs = 1;

int reason(int error) { return error != 0 ? error : kIoError; }

// Opens the lock file, creating it when missing; every other run may open
// it at the same time. Only a disk file serves.
HANDLE open_lock_file(const char* path, int* error) {
  if (detail::fault_point(Op::open, error)) return INVALID_HANDLE_VALUE;
  detail::WidePath wide;
  if (!detail::widen(path, wide)) {
    *error = kNameTooLong;
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE file =
      CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = detail::dos_error(GetLastError());
  } else if (GetFileType(file) != FILE_TYPE_DISK) {  // a device, no lock file
    CloseHandle(file);
    *error = kAccessDenied;
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// A lock file that is not there and cannot be made: the directory refuses new
// files, so it refuses the new bulletins too and no run can replace the pair
// in it. Such a run only reads the old bulletin and needs no lock.
bool nothing_to_lock(const char* path, int error) {
  detail::WidePath wide;
  return error == kAccessDenied && detail::widen(path, wide) &&
         GetFileAttributesW(wide.text) == INVALID_FILE_ATTRIBUTES;
}

// One try for the lock: 0 taken, kLockWaitExpired held by another, or the
// reason the try failed.
int try_lock(HANDLE file) {
  int injected = 0;
  if (detail::fault_point(Op::lock, &injected)) return reason(injected);
  OVERLAPPED whole{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    return 0;
  }
  const DWORD failure = GetLastError();
  return failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING
             ? kLockWaitExpired
             : detail::dos_error(failure);
}

// Tries until the lock is taken or wait_ms have passed since the first try.
int wait_for_lock(HANDLE file, long wait_ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_ms);
  for (;;) {
    const int error = try_lock(file);
    if (error != kLockWaitExpired) return error;
    if (GetTickCount64() >= deadline) return kLockWaitExpired;
    Sleep(kPauseMs);
  }
}

}  // namespace

int bulletin_lock_take(const char* dos_plain_path, long wait_ms,
                       BulletinLock& lock) {
  lock = BulletinLock();
  char path[kHostPathSize];
  int error = detail::lock_file_path(dos_plain_path, path);
  if (error != 0) return error;
  const HANDLE file = open_lock_file(path, &error);
  if (file == INVALID_HANDLE_VALUE) return nothing_to_lock(path, error) ? 0 : reason(error);
  error = wait_for_lock(file, wait_ms);
  if (error == 0) {
    lock.handle = detail::handle_adopt(file);
    if (lock.handle < 0) error = kTooManyOpen;
  }
  if (error != 0) CloseHandle(file);
  return error;
}

void bulletin_lock_release(BulletinLock& lock) {
  detail::handle_forget(lock.handle);  // closing lets the lock go
  lock.handle = -1;
}

}  // namespace host
