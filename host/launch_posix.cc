// Starting a program in place of the current process, on POSIX.
#include "host/launch.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

int own_folder(char* out, size_t cap) {
  if (cap < 2) return ENAMETOOLONG;
  const ssize_t n = readlink("/proc/self/exe", out, cap - 1);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= cap - 1) return ENAMETOOLONG;
  out[n] = '\0';
  char* slash = std::strrchr(out, '/');
  if (slash == nullptr) return ENOENT;
  *(slash == out ? slash + 1 : slash) = '\0';
  return 0;
}

int become_owner_of(const char* host_path, unsigned* uid) {
  *uid = geteuid();
  if (*uid != 0) return 0;
  struct stat info;
  if (stat(host_path, &info) != 0) return errno;
  if (info.st_uid == 0) return 0;
  // Groups first: once the user is no longer root, they cannot change.
  if (setgroups(0, nullptr) != 0) return errno;
  if (setgid(info.st_gid) != 0) return errno;
  if (setuid(info.st_uid) != 0) return errno;
  if (setuid(0) == 0) return EPERM;  // root must be gone for good
  *uid = info.st_uid;
  return 0;
}

int set_environment(const char* name, const char* value) {
  return setenv(name, value, 1) == 0 ? 0 : errno;
}

int replace_process(const char* host_path, char* const argv[]) {
  execv(host_path, argv);
  return errno;
}

}  // namespace host
