// What the Windows files of host/ share: host paths as UTF-16 for the wide
// file functions, the DOS codes of Windows errors and command lines. Only
// host/*_windows.cc and the tests' Windows files include this.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "host/dos_path.h"

namespace host::detail {

// A host path for the wide file functions. Host paths are kept as UTF-8 in
// the char buffers of the interface ("\\?\C:\BBS\BLT10", no length limit
// of the ANSI functions); a UTF-16 path never needs more units than its
// UTF-8 form has bytes.
struct WidePath {
  wchar_t text[kHostPathSize];
};

// False when host_path is not UTF-8 or does not fit.
bool widen(const char* host_path, WidePath& out);

// The DOS code of a Windows error: 2 for every kind of missing or rejected
// name, 13 access denied, 24 too many open files, 28 full disk, 32 sharing
// violation, 36 name too long, 5 anything else.
int dos_error(DWORD windows_error);

// Whether a failure is another program holding the file open.
bool held_by_another(DWORD windows_error);

// Appends argument to a command line (a blank before it unless the line is
// empty), quoted as the C runtime splits a command line back into argv.
void append_quoted(std::wstring& line, const std::wstring& argument);

// UTF-16 text as UTF-8.
std::string utf8(const wchar_t* text);

// The running account's TOKEN_USER (its SID) in *buffer, or false.
bool own_sid(std::string* buffer);

}  // namespace host::detail
