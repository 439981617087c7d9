// Turning a DOS path into a Windows path. Names are case-insensitive on
// Windows itself, so no lookup by case is needed: the path is built, made
// absolute and given the "\\?\" prefix that lifts the MAX_PATH limit. On a
// mapped drive a name that does not exist is looked for among the aliases
// DOSBox gives the folder's names (host/dosbox_names.h); a drive that is not
// mapped keeps the system's own names, short names among them. The
// bytes of a DOS path are text in the OEM (DOS) code page; the folder of a
// mapped drive comes from the environment in the ANSI code page.
#include "host/dos_path.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "host/dos_names.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/file_io.h"
#include "host/windows_parts.h"

namespace host {

namespace {

using detail::ascii_upper;
using detail::component_length;
using detail::is_ascii_letter;
using detail::is_separator;
using detail::same_ignoring_case;
using detail::skip_separators;

// The wide path being built: text[0, length) and, from root on, the names
// that ".." may take away.
struct Building {
  wchar_t text[kHostPathSize];
  size_t length = 0;
  size_t root = 0;  // length of "\\?\C:\" or "\\?\UNC\server\share\"
};

bool append(Building& path, const wchar_t* text, size_t n) {
  if (path.length + n + 1 > kHostPathSize) return false;
  std::memcpy(path.text + path.length, text, n * sizeof(wchar_t));
  path.length += n;
  path.text[path.length] = L'\0';
  return true;
}

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Where the names after the root start in an absolute path with the long
// path prefix.
size_t root_length(const wchar_t* text) {
  if (!starts_with(text, L"\\\\?\\UNC\\")) return 7;  // "\\?\C:\"
  size_t at = 8;
  for (int names = 0; names < 2 && text[at] != L'\0'; ++names) {
    while (text[at] != L'\0' && text[at] != L'\\') ++at;
    if (text[at] == L'\\') ++at;
  }
  return at;
}

// Starts the path at an absolute Windows path full (from GetFullPathNameW):
// "C:\..." and "\\server\share\..." get the long-path prefix.
int start_at(const wchar_t* full, Building& path) {
  path.length = 0;
  bool fits;
  if (starts_with(full, L"\\\\?\\")) {
    fits = append(path, full, std::wcslen(full));
  } else if (starts_with(full, L"\\\\")) {
    fits = append(path, L"\\\\?\\UNC\\", 8) &&
           append(path, full + 2, std::wcslen(full + 2));
  } else {
    fits = append(path, L"\\\\?\\", 4) && append(path, full, std::wcslen(full));
  }
  if (!fits) return kNameTooLong;
  path.root = root_length(path.text);
  if (path.root > path.length) path.root = path.length;
  while (path.length > path.root && path.text[path.length - 1] == L'\\') {
    path.text[--path.length] = L'\0';
  }
  return 0;
}

// The absolute form of a Windows path (relative ones start at the current
// directory of their drive).
int start_full(const wchar_t* relative, Building& path) {
  wchar_t full[kHostPathSize];
  const DWORD n = GetFullPathNameW(relative, kHostPathSize, full, nullptr);
  if (n == 0) return kNoSuchFile;
  if (n >= kHostPathSize) return kNameTooLong;
  return start_at(full, path);
}

// Starts the path at the drive's folder (mapped, or the real drive), the
// root of the current drive or the current directory, and points *rest at
// the first name.
int start_path(const char* dos_path, Building& path, const char** rest) {
  *rest = dos_path;
  if (is_ascii_letter(dos_path[0]) && dos_path[1] == ':') {
    *rest = dos_path + 2;  // "C:NAME" and "C:\NAME" both start at the drive
    const char* folder = drive_folder(dos_path[0]);
    if (folder == nullptr) {
      const wchar_t drive[] = {static_cast<wchar_t>(ascii_upper(dos_path[0])),
                               L':', L'\\', L'\0'};
      return start_at(drive, path);
    }
    wchar_t wide[kHostPathSize];
    const int n = MultiByteToWideChar(CP_ACP, 0, folder, -1, wide,
                                      static_cast<int>(kHostPathSize));
    if (n <= 0) return kNameTooLong;
    return start_full(wide, path);
  }
  return start_full(is_separator(dos_path[0]) ? L"\\" : L".", path);
}

// A name Windows keeps for a device (CON, NUL, COM1, ...), with or without
// an extension.
bool is_device_name(const char* name, size_t n) {
  size_t stem = 0;
  while (stem < n && name[stem] != '.' && name[stem] != ' ') ++stem;
  static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices) {
    if (stem == 3 && same_ignoring_case(name, device, 3)) return true;
  }
  return stem == 4 &&
         (same_ignoring_case(name, "COM", 3) ||
          same_ignoring_case(name, "LPT", 3)) &&
         name[3] >= '1' && name[3] <= '9';
}

// A name Windows refuses or reads as something else than a file.
bool is_rejected_name(const char* name, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || std::strchr("<>:\"|?*", c) != nullptr) return true;
  }
  return is_device_name(name, n);
}

void drop_last_name(Building& path) {
  while (path.length > path.root && path.text[path.length - 1] != L'\\') {
    --path.length;
  }
  while (path.length > path.root && path.text[path.length - 1] == L'\\') {
    --path.length;
  }
  path.text[path.length] = L'\0';
}

int append_name(Building& path, const char* name, size_t n) {
  wchar_t wide[kHostPathSize];
  const int units =
      MultiByteToWideChar(CP_OEMCP, 0, name, static_cast<int>(n), wide,
                          static_cast<int>(kHostPathSize));
  if (units <= 0) return kNameTooLong;
  const bool separated = path.length > 0 && path.text[path.length - 1] == L'\\';
  if (!separated && !append(path, L"\\", 1)) return kNameTooLong;
  return append(path, wide, static_cast<size_t>(units)) ? 0 : kNameTooLong;
}

int narrow(const Building& path, char* out, size_t cap) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, path.text, -1, out,
                                    static_cast<int>(cap), nullptr, nullptr);
  if (n > 0) return 0;
  out[0] = '\0';
  return kNameTooLong;
}

void truncate(Building& path, size_t length) {
  path.length = length;
  path.text[length] = L'\0';
}

// Appends the name name (n bytes) as the folder holds it: as spelled when it
// exists, else the name DOSBox gives that alias.
int append_existing_name(Building& path, const char* name, size_t n) {
  const size_t before = path.length;
  int error = append_name(path, name, n);
  if (error != 0 || GetFileAttributesW(path.text) != INVALID_FILE_ATTRIBUTES) {
    return error;
  }
  truncate(path, before);
  char folder[kHostPathSize];
  std::string found;
  if (narrow(path, folder, sizeof folder) == 0 &&
      dosbox_find(folder, name, n, found) == DosboxFind::found) {
    wchar_t wide[kHostPathSize];
    const int units = MultiByteToWideChar(CP_UTF8, 0, found.c_str(), -1, wide,
                                          static_cast<int>(kHostPathSize));
    const bool separated = path.length > 0 && path.text[path.length - 1] == L'\\';
    if (units > 1 && (separated || append(path, L"\\", 1)) &&
        append(path, wide, static_cast<size_t>(units - 1))) {
      return 0;
    }
    truncate(path, before);
  }
  return append_name(path, name, n);
}

// Appends the names of rest. Empty names (doubled separators) are skipped,
// "." is dropped and ".." takes the last name away (never the root). With
// aliases, each name is looked up as append_existing_name does.
int walk_components(const char* rest, Building& path, bool aliases) {
  for (rest = skip_separators(rest); *rest != '\0';) {
    const size_t n = component_length(rest);
    if (n == 2 && rest[0] == '.' && rest[1] == '.') {
      drop_last_name(path);
    } else if (!(n == 1 && rest[0] == '.')) {
      if (is_rejected_name(rest, n)) return kNoSuchFile;
      const int error = aliases ? append_existing_name(path, rest, n)
                                : append_name(path, rest, n);
      if (error != 0) return error;
    }
    rest = skip_separators(rest + n);
  }
  return 0;
}

int build(const char* dos_path, Building& path, bool aliases = false) {
  if (dos_path == nullptr || dos_path[0] == '\0') return kNoSuchFile;
  const char* rest = nullptr;
  const int error = start_path(dos_path, path, &rest);
  return error != 0 ? error : walk_components(rest, path, aliases);
}

bool on_mapped_drive(const char* dos_path) {
  return is_ascii_letter(dos_path[0]) && dos_path[1] == ':' &&
         drive_folder(dos_path[0]) != nullptr;
}

// The last name as the directory spells it, for a file that exists: a file
// replaced under another spelling keeps its own.
void take_disk_spelling(Building& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(path.text, FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  const size_t before = path.length;
  drop_last_name(path);
  if (path.length == before) return;  // the root has no name to respell
  const size_t kept = path.length;
  if (!append(path, L"\\", 1) ||
      !append(path, found.cFileName, std::wcslen(found.cFileName))) {
    path.length = kept;
    append(path, L"", 0);
  }
}

}  // namespace

namespace detail {

bool widen(const char* host_path, WidePath& out) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host_path, -1,
                             out.text, static_cast<int>(kHostPathSize)) > 0;
}

}  // namespace detail

// On Windows "as spelled" already ignores case; a path that does not exist
// on a mapped drive is also looked for through DOSBox's aliases, which leaves
// every path that exists as it was.
int spell_dos_path(const char* dos_path, char* out, size_t cap) {
  if (out == nullptr || cap == 0) return kNameTooLong;
  out[0] = '\0';
  Building path;
  int error = build(dos_path, path);
  if (error == 0 && GetFileAttributesW(path.text) == INVALID_FILE_ATTRIBUTES &&
      on_mapped_drive(dos_path)) {
    error = build(dos_path, path, true);
  }
  return error != 0 ? error : narrow(path, out, cap);
}

int resolve_dos_path(const char* dos_path, bool for_create, char* out,
                     size_t cap) {
  if (out == nullptr || cap == 0) return kNameTooLong;
  out[0] = '\0';
  Building path;
  int error = build(dos_path, path);
  if (error != 0) return error;
  if (GetFileAttributesW(path.text) == INVALID_FILE_ATTRIBUTES &&
      on_mapped_drive(dos_path)) {
    error = build(dos_path, path, true);
    if (error != 0) return error;
  }
  if (GetFileAttributesW(path.text) != INVALID_FILE_ATTRIBUTES) {
    take_disk_spelling(path);
  } else if (!for_create) {
    const int reason = detail::dos_error(GetLastError());
    return reason == kAccessDenied ? kAccessDenied : kNoSuchFile;
  }
  return narrow(path, out, cap);
}

}  // namespace host
