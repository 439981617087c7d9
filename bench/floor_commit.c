/* The floor of a full run: a static C program that does only what replacing
 * a bulletin pair so that a crash leaves the old pair or the new one must
 * do, so that what a full run of TOBRAX costs beyond it is neither process
 * start nor a crash-safe replacement.
 *
 *   tobrax-bench-floor-commit PLAIN TWIN
 *
 * Walks to the folders of PLAIN and TWIN as the programs do
 * (bench/floor_walk.h), reads the old PLAIN bulletin whole, writes a
 * bulletin's bytes to a temporary file beside each of PLAIN and TWIN and
 * flushes each (fsync), renames the temporaries onto PLAIN and TWIN, and
 * flushes the folder they are in; every step relative to the walked
 * folders. Exits 0, or 1 when any step fails. */
#define _GNU_SOURCE /* fsync, O_CLOEXEC, O_DIRECTORY, O_PATH */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "floor_walk.h"

enum { kBulletinBytes = 850 };

static int write_temporary(int folder, const char* temp, const char* text) {
  const int fd = openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (write(fd, text, kBulletinBytes) != kBulletinBytes || fsync(fd) != 0) {
    close(fd);
    return -1;
  }
  return close(fd);
}

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const char* plain = NULL;
  const char* twin = NULL;
  const int plain_folder = floor_walk_folder(argv[1], &plain);
  const int twin_folder = floor_walk_folder(argv[2], &twin);
  if (plain_folder < 0 || twin_folder < 0) return 1;

  char text[kBulletinBytes];
  const int old = openat(plain_folder, plain, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (old < 0) return 1;
  char seen[4096];
  ssize_t got;
  while ((got = read(old, seen, sizeof seen)) > 0) {
  }
  if (got < 0 || close(old) != 0) return 1;
  memset(text, '=', sizeof text);

  char plain_temp[512];
  char twin_temp[512];
  const long id = (long)getpid();
  if (snprintf(plain_temp, sizeof plain_temp, "%s.%ld", plain, id) >=
          (int)sizeof plain_temp ||
      snprintf(twin_temp, sizeof twin_temp, "%s.%ld", twin, id) >=
          (int)sizeof twin_temp)
    return 1;
  if (write_temporary(plain_folder, plain_temp, text) != 0 ||
      write_temporary(twin_folder, twin_temp, text) != 0)
    return 1;
  if (renameat(plain_folder, plain_temp, plain_folder, plain) != 0 ||
      renameat(twin_folder, twin_temp, twin_folder, twin) != 0)
    return 1;

  const int dir = openat(plain_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 1;
  return 0;
}
