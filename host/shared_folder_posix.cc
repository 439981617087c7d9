// The facts of a folder on POSIX: its owner and mode, from stat(2).
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/shared_folder.h"

namespace host::detail {

void directory_of(const char* path, char (&directory)[kHostPathSize]) {
  const char* slash = std::strrchr(path, '/');
  size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
  // For "/a" the slash is at offset 0; without this the root would be taken for a bare name and
  // become ".".
  if (slash == path) length = 1;
  if (length == 0) {
    std::memcpy(directory, ".", 2);
    return;
  }
  std::memcpy(directory, path, length);
  directory[length] = '\0';
}

bool facts_of_folder_holding(const char* host_path, FolderFacts& facts) {
  char directory[kHostPathSize];
  directory_of(host_path, directory);
  struct stat info;
  // stat follows links, so a linked folder is judged by the directory it leads to.
  if (stat(directory, &info) != 0) return false;
  facts.owner = static_cast<uint32_t>(info.st_uid);
  // Either bit is enough: 0775 and 01777 count, 0755 does not.
  facts.others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return true;
}

uint32_t run_user() { return static_cast<uint32_t>(geteuid()); }

}  // namespace host::detail
