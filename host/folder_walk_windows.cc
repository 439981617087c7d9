// The folders below a root, on Windows: each folder listed by
// FindFirstFileExW, a link or junction (a reparse point) an entry and never
// a way in, and nothing but folders opened.
#include "host/folder_walk.h"

#include <windows.h>

#include <cerrno>

#include "host/windows_parts.h"

namespace host {

namespace {

// Lists a tree of folders depth first by path and hands each listing to visit. walk_folders checks
// the root and trims its path; Walk::folder then has list gather the entries, calls visit, and
// calls itself for each subfolder that may_enter allows. Two paths grow together on the way down:
// the host path, joined with backslashes for Windows, and the relative one, joined with '/' for
// visit and the unreadable list.
EntryKind kind_of(const WIN32_FIND_DATAW& found) {
  const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Tested before the plain folder case: a junction carries the directory attribute too and would
  // otherwise be walked into.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return folder ? EntryKind::folder_link : EntryKind::link;
  }
  if (folder) return EntryKind::folder;
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other
                                                               : EntryKind::file;
}

struct Walk {
  const FolderWalkLimits& limits;
  const std::function<void(const std::string&, const std::vector<FolderEntry>&)>& visit;
  FolderWalkResult result;

  // false when the folder could not be listed.
  bool list(const std::string& path, std::vector<FolderEntry>* entries) {
    detail::WidePath wide;
    if (!detail::widen((path + "\\*").c_str(), wide)) return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(wide.text, FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return false;
    // FindFirstFileExW has already filled found with the first entry, so the body runs once before
    // FindNextFileW is asked for more.
    do {
      if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
        continue;
      }
      entries->push_back({detail::utf8(found.cFileName), kind_of(found)});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
  }

  void folder(const std::string& path, const std::string& relative, int depth) {
    ++result.folders;
    std::vector<FolderEntry> entries;
    if (!list(path, &entries)) {
      result.unreadable.push_back(relative);
      return;
    }
    visit(relative, entries);
    for (const FolderEntry& entry : entries) {
      if (entry.kind != EntryKind::folder || !detail::may_enter(limits, result, depth)) continue;
      folder(path + "\\" + entry.name, relative.empty() ? entry.name : relative + "/" + entry.name,
             depth + 1);
    }
  }
};

}  // namespace

FolderWalkResult walk_folders(
    const std::string& root, const FolderWalkLimits& limits,
    const std::function<void(const std::string&, const std::vector<FolderEntry>&)>& visit) {
  Walk walk{limits, visit, {}};
  detail::WidePath wide;
  const DWORD attributes =
      detail::widen(root.c_str(), wide) ? GetFileAttributesW(wide.text) : INVALID_FILE_ATTRIBUTES;
  // A path that widen refuses is reported as ENOENT too; ENOTDIR is left for a name that exists
  // but is no folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    walk.result.error = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return walk.result;
  }
  std::string path = root;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  walk.folder(path, "", 0);
  return walk.result;
}

}  // namespace host
