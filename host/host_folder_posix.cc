// Folders on POSIX.
#include "host/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <string>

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

// Read through a descriptor of its own, opened relative to the one held:
// a descriptor opened only to walk through the folder cannot be read.
bool host_folder_names_open(intptr_t folder, std::vector<std::string>& names) {
  names.clear();
  const int listing =
      openat(static_cast<int>(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return false;
  }
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return true;
}

bool host_folder_key(intptr_t folder, std::string& key) {
  struct stat info;
  if (fstat(static_cast<int>(folder), &info) != 0) return false;
  key = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  return true;
}

char path_list_separator() { return ':'; }

}  // namespace host
