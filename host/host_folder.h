// Folders named by host paths: whether a name is a folder, the names a
// folder holds in the order the host reads them, and how a list of paths is
// separated in one variable (as PATH is).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class FolderKind { folder, missing, not_a_folder };

// What host_path names, following links (as a mount does).
FolderKind host_folder_kind(const char* host_path);

// The names in folder, "." and ".." among them where the host lists them,
// in the order the host reads them; false when the folder cannot be read.
bool host_folder_names(const char* folder, std::vector<std::string>& names);

// The same for a folder held open (on POSIX its descriptor, which the
// names are read through; Windows holds no folders open and reads none
// this way). With key, what tells the folder from every other one.
bool host_folder_names_open(intptr_t folder, std::vector<std::string>& names);
bool host_folder_key(intptr_t folder, std::string& key);

// The character between the paths of a list in one variable: ':' on POSIX,
// ';' on Windows.
char path_list_separator();

}  // namespace host
