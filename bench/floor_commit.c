/* The floor of a full run: a static C program that does only what replacing
 * a bulletin pair so that a crash leaves the old pair or the new one must
 * do, so that what a full run of TOBRAX costs beyond it is neither process
 * start nor a crash-safe replacement.
 *
 *   tobrax-bench-floor-commit PLAIN TWIN
 *
 * Reads the old PLAIN bulletin whole, writes a bulletin's bytes to a
 * temporary file beside each of PLAIN and TWIN and flushes each (fsync),
 * renames the temporaries onto PLAIN and TWIN, and flushes the folder they
 * are in. Exits 0, or 1 when any step fails. */
#define _POSIX_C_SOURCE 200809L /* fsync, O_CLOEXEC, O_DIRECTORY */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kBulletinBytes = 850 };

static int write_temporary(const char* temp, const char* text) {
  const int fd =
      open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (write(fd, text, kBulletinBytes) != kBulletinBytes || fsync(fd) != 0) {
    close(fd);
    return -1;
  }
  return close(fd);
}

static int folder_of(const char* path, char* folder, size_t size) {
  const char* slash = strrchr(path, '/');
  if (slash == NULL) return snprintf(folder, size, ".") >= (int)size ? -1 : 0;
  const size_t length = slash == path ? 1 : (size_t)(slash - path);
  if (length >= size) return -1;
  memcpy(folder, path, length);
  folder[length] = '\0';
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const char* plain = argv[1];
  const char* twin = argv[2];

  char text[kBulletinBytes];
  const int old = open(plain, O_RDONLY | O_CLOEXEC);
  if (old < 0) return 1;
  char seen[4096];
  ssize_t got;
  while ((got = read(old, seen, sizeof seen)) > 0) {
  }
  if (got < 0 || close(old) != 0) return 1;
  memset(text, '=', sizeof text);

  char plain_temp[4096];
  char twin_temp[4096];
  const long id = (long)getpid();
  if (snprintf(plain_temp, sizeof plain_temp, "%s.%ld", plain, id) >=
          (int)sizeof plain_temp ||
      snprintf(twin_temp, sizeof twin_temp, "%s.%ld", twin, id) >=
          (int)sizeof twin_temp)
    return 1;
  if (write_temporary(plain_temp, text) != 0 ||
      write_temporary(twin_temp, text) != 0)
    return 1;
  if (rename(plain_temp, plain) != 0 || rename(twin_temp, twin) != 0) return 1;

  char folder[4096];
  if (folder_of(plain, folder, sizeof folder) != 0) return 1;
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 1;
  return 0;
}
