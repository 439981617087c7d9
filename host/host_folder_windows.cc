// Folders on Windows. Host paths are UTF-8.
#include "host/host_folder.h"

#include <windows.h>

#include "host/windows_parts.h"

namespace host {

// Answers questions about folders by path, each path first widened for the Win32 calls. A path
// that widen refuses counts as missing when its kind is asked for, and as unreadable when its
// names are. The two calls that take a folder held open return false whatever they are given, so a
// caller needs the path here.
FolderKind host_folder_kind(const char* host_path) {
  detail::WidePath wide;
  if (!detail::widen(host_path, wide)) return FolderKind::missing;
  const DWORD attributes = GetFileAttributesW(wide.text);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FolderKind::missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderKind::folder
                                                      : FolderKind::not_a_folder;
}

bool host_folder_names(const char* folder, std::vector<std::string>& names) {
  names.clear();
  std::string pattern(folder);
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') {
    pattern += '\\';
  }
  pattern += '*';
  detail::WidePath wide;
  if (!detail::widen(pattern.c_str(), wide)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(wide.text, FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    // A UTF-16 unit takes at most three bytes in UTF-8, so a name of MAX_PATH units fits. One that
    // cannot be converted gives 0 and is left out.
    char name[MAX_PATH * 3 + 1];
    if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name,
                            sizeof name, nullptr, nullptr) > 0) {
      names.emplace_back(name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

// Windows resolves paths by name and holds no folders open.
bool host_folder_names_open(intptr_t, std::vector<std::string>& names) {
  names.clear();
  return false;
}

bool host_folder_key(intptr_t, std::string&) { return false; }

char path_list_separator() { return ';'; }

}  // namespace host
