// Raw, untranslated file access for the engine and the configuration readers.
// A handle is a small non-negative number naming an open file; each handle
// keeps its own position, which seek_file sets and read_file / write_file
// advance (transfers are positioned, so a seek costs no system call).
//
// Files are only opened, never created, here. The access asked for is given
// to the operating system exactly; the DOS sharing modes have no counterpart
// in POSIX and are accepted but not enforced there; Windows enforces them
// (see README, "Sharing modes").
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

enum class Access { read_write, read_only };
enum class Sharing { deny_none, deny_write, deny_read_write, compatibility };

// errno-style codes, as DOS reports them.
inline constexpr int kNoSuchFile = 2;
inline constexpr int kIoError = 5;
inline constexpr int kAccessDenied = 13;
inline constexpr int kTooManyOpen = 24;
inline constexpr int kNoSpace = 28;
inline constexpr int kSharingViolation = 32;  // another open refuses ours
inline constexpr int kNameTooLong = 36;

inline constexpr int kMaxHandles = 64;

// Opens an existing regular file named by a DOS path, without waiting, at
// the end of a walk of the path that holds each folder open (POSIX; a link
// on the way only by the rule for folders others may write): a
// folder, FIFO, device or socket under the name (on Windows anything that
// is not a disk file) is refused with kAccessDenied. Returns a handle, or -1
// with the reason in *error (kNoSuchFile, kAccessDenied, kTooManyOpen,
// kSharingViolation, ...).
int open_existing(const char* dos_path, Access access, Sharing sharing,
                  int* error);
// The same for a file of the BBS in a folder a walk holds open (where a
// lock found a bulletin; on Windows, which holds none, host_path alone
// names it): host_path's last name in that folder, looked up no more.
int open_existing_in(intptr_t folder, const char* host_path, Access access, Sharing sharing,
                     int* error);
int close_file(int handle);                        // 0, or -1
int seek_file(int handle, int64_t position);       // 0, or -1 (bad position)
long read_file(int handle, void* buffer, size_t length);         // bytes, -1
long write_file(int handle, const void* buffer, size_t length);  // bytes, -1
// Current size of the open file in bytes, or -1.
int64_t file_size(int handle);

}  // namespace host
