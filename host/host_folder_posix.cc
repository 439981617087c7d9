// Folders on POSIX.
#include "host/host_folder.h"

#include <dirent.h>
#include <sys/stat.h>

namespace host {

// Both queries go straight to the file system. A stat that fails for any reason, such as a parent
// folder that may not be searched, counts as missing, and names keep readdir's order.
FolderKind host_folder_kind(const char* host_path) {
  struct stat info;
  if (stat(host_path, &info) != 0) return FolderKind::missing;
  return S_ISDIR(info.st_mode) ? FolderKind::folder : FolderKind::not_a_folder;
}

bool host_folder_names(const char* folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return true;
}

char path_list_separator() { return ':'; }

}  // namespace host
