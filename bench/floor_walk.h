/* The walk of a path that the floors make as the programs make it: from the
 * root one folder at a time, each opened relative to the one before it
 * without following a link (O_PATH | O_NOFOLLOW) and looked at (fstat, for
 * the rules of folders others may write), then the file opened relative to
 * its folder without following a link. No link is followed: the floors'
 * paths have none. Needs _GNU_SOURCE for O_PATH. */
#ifndef TOBRAX_BENCH_FLOOR_WALK_H
#define TOBRAX_BENCH_FLOOR_WALK_H

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The folder holding path's last name, open (O_PATH), with *name pointing
 * at that name in path; -1 when a folder cannot be walked. */
static inline int floor_walk_folder(const char* path, const char** name) {
  int at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const char* part = path;
  struct stat info;
  if (at < 0 || fstat(at, &info) != 0) return -1;
  for (;;) {
    while (*part == '/') ++part;
    const char* slash = strchr(part, '/');
    if (slash == NULL) break;
    char folder[256];
    const size_t n = (size_t)(slash - part);
    if (n >= sizeof folder) return -1;
    memcpy(folder, part, n);
    folder[n] = '\0';
    const int next = openat(at, folder, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    close(at);
    if (next < 0 || fstat(next, &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
    at = next;
    part = slash + 1;
  }
  *name = part;
  return at;
}

/* Opens path at the end of its walk (0640 when created); the descriptor,
 * or -1. */
static inline int floor_open(const char* path, int flags) {
  const char* name = NULL;
  const int folder = floor_walk_folder(path, &name);
  if (folder < 0) return -1;
  const int fd = openat(folder, name, flags | O_NOFOLLOW, 0640);
  close(folder);
  return fd;
}

#endif
