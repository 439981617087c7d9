// The one table of open files of host/, and the few primitives each platform
// supplies beneath it (file_io_posix.cc, file_io_windows.cc). A handle of
// the table holds the platform's own handle (a descriptor, or a Windows
// HANDLE, kept as an integer) and the position the next transfer starts at;
// everything above the primitives (the handles, positions, fault points,
// transfer loops, the lock's wait and the pair's steps) is written once, in
// the portable files. Only host/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/file_io.h"

namespace host::detail {

// A descriptor, or a Windows HANDLE as an integer; kNoNative for none (-1
// is also INVALID_HANDLE_VALUE).
using Native = intptr_t;
inline constexpr Native kNoNative = -1;

// The handle table (file_io.cc).
//
// Takes an open native file into the table: its handle, or -1 when the
// table is full (the native file is then left to the caller).
int handle_adopt(Native file);
// The native file behind a handle, or kNoNative when the handle is not open.
Native handle_native(int handle);
// Closes a handle outside the failure switch's count (the bulletin lock's).
// Harmless for a handle that is not open.
void handle_forget(int handle);

// The primitives.
//
// How an existing file is opened: the access and sharing asked for, and
// whether it is a file the sysop names (a DOSBox configuration: on Windows
// every other open is shared) rather than a file of the BBS. On POSIX both
// are opened at the end of a walk of their path (path_walk_posix.h), links
// followed by the rule for shared folders.
struct OpenWay {
  Access access = Access::read_only;
  Sharing sharing = Sharing::compatibility;
  bool sysop_file = false;
};
// Opens an existing regular file (on Windows a disk file) without waiting:
// 0, or the host's errno-style code (kNotRegular for anything else under
// the name).
inline constexpr int kNotRegular = -2;
int native_open(const char* host_path, const OpenWay& way, Native* out);
// The same for a DOS path, looked up as the host path rules say.
int native_open_dos(const char* dos_path, const OpenWay& way, Native* out);
// The same for a file whose folder a walk holds (folder; on Windows, which
// holds none, host_path alone names it): host_path's last name in it.
int native_open_in(Native folder, const char* host_path, const OpenWay& way, Native* out);
// The DOS code of a code native_open gave (kNotRegular: access denied).
int dos_open_error(int host_error);
// Whether a missing name is worth a case-insensitive look-up: true where
// names are case-sensitive.
extern const bool kLooksUpMissingNames;

// One positioned transfer of at most kMostMoved bytes: the bytes moved (0
// at or past the end for a read), or -1 with the reason in errno.
inline constexpr size_t kMostMoved = size_t{1} << 30;
long native_read_at(Native file, uint8_t* bytes, size_t length, int64_t at);
long native_write_at(Native file, const uint8_t* bytes, size_t length,
                     int64_t at);
int64_t native_size(Native file);  // -1 when unknown
int native_sync(Native file);      // 0, or the DOS reason
bool native_close(Native file);    // false when the close failed (errno)

// One try for an exclusive lock of the whole file: 0, kLockHeld, or the DOS
// reason the try failed.
inline constexpr int kLockHeld = -3;
int native_try_lock(Native file);

// True when nothing at all is at host_path (its last name in folder, where
// a walk holds the folder).
bool name_missing_in(Native folder, const char* host_path);

// A folder a walk left open for later uses (POSIX; kNoNative on Windows):
// another descriptor of it, and its release.
Native native_same_folder(Native folder);
void native_release_folder(Native folder);

// A monotonic clock in milliseconds, and a pause.
int64_t clock_ms();
void pause_ms(int64_t ms);

}  // namespace host::detail
