/* The floor of a run that writes nothing: a static C program that makes only
 * the reads such a run needs and nothing else, so that what a run of TOBRAX
 * costs beyond it is neither process start nor reading.
 *
 *   tobrax-bench-floor-read [--checked] [--pages N] LOCKFILE OLDBULLETIN
 *                           FILE@OFFSET+LENGTH[,...]...
 *
 * Each FILE argument is opened read-only once and read at each of its
 * spans with pread (the two configuration records, the headers of the data
 * and index files, the index nodes of one search, the record); scripts/bench
 * takes the spans from a traced run of the program. Then the pair's lock is
 * taken (open, created if missing, and an exclusive flock that does not
 * wait) and the old plain bulletin is read whole. Exits 0, or 1 when any
 * step fails.
 *
 * --checked adds the calls a run makes besides its reads, each the plainest
 * way: a banner written, every file checked to be a regular file after it
 * is opened (fstat), the bulletin's path looked at before the lock (lstat,
 * for the link rule), the lock file's owner compared with the run's
 * (geteuid), and the lock let go before the exit.
 *
 * Every file is reached as the programs reach it: its path walked from the
 * root one folder at a time, each opened relative to the one before it
 * without following a link and looked at (fstat), and the file opened
 * relative to its folder (bench/floor_walk.h).
 *
 * --pages N (at most 64) maps N pages of fresh memory after everything else
 * and writes one byte into each: what N more pages of a program's state cost
 * a run (one mmap call besides), measured beside the same floor without
 * them. The pages are mapped, not static, so that the floor's own data is
 * laid out as it is without them. */
#define _GNU_SOURCE /* flock, pread, lstat, MAP_ANONYMOUS, O_PATH */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_walk.h"

static int checked = 0;

enum { kPageBytes = 4096, kMostPages = 64 };

static int touch_fresh_pages(long pages) {
  if (pages == 0) return 0;
  volatile char* area = mmap(NULL, (size_t)pages * kPageBytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return -1;
  for (long i = 0; i < pages; ++i) area[i * kPageBytes] = 1;
  return 0;
}

/* 0 when fd is a regular file, or when the checks are off. */
static int check_regular(int fd, struct stat* info) {
  if (!checked) return 0;
  struct stat own;
  if (info == NULL) info = &own;
  return fstat(fd, info) == 0 && S_ISREG(info->st_mode) ? 0 : -1;
}

static int read_spans(char* argument) {
  char* at = strrchr(argument, '@');
  if (at == NULL) return -1;
  *at = '\0';
  const int fd = floor_open(argument, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || check_regular(fd, NULL) != 0) return -1;
  static char buffer[65536];
  char* span = at + 1;
  while (*span != '\0') {
    char* end;
    const long long offset = strtoll(span, &end, 10);
    if (*end != '+') return -1;
    const long long length = strtoll(end + 1, &end, 10);
    if (length < 0 || length > (long long)sizeof buffer) return -1;
    if (pread(fd, buffer, (size_t)length, (off_t)offset) != length) return -1;
    if (*end == ',') ++end;
    span = end;
  }
  return close(fd);
}

int main(int argc, char** argv) {
  int first = 1;
  long pages = 0;
  for (;;) {
    if (first < argc && strcmp(argv[first], "--checked") == 0) {
      checked = 1;
      first += 1;
    } else if (first + 1 < argc && strcmp(argv[first], "--pages") == 0) {
      char* end;
      pages = strtol(argv[first + 1], &end, 10);
      if (*end != '\0' || pages < 0 || pages > kMostPages) return 1;
      first += 2;
    } else {
      break;
    }
  }
  if (checked) {
    static const char banner[] =
        "\nTOBRAX v6.0/S - QOR \"Last 10 Callers\" Bulletin Generator\n";
    if (write(1, banner, sizeof banner - 1) != (ssize_t)(sizeof banner - 1)) return 1;
  }
  if (argc < first + 2) return 1;
  const char* lock_path = argv[first];
  const char* old_path = argv[first + 1];
  for (int i = first + 2; i < argc; ++i)
    if (read_spans(argv[i]) != 0) return 1;
  struct stat info;
  if (checked && lstat(old_path, &info) != 0) return 1;
  const int lock = floor_open(lock_path, O_RDONLY | O_CREAT | O_CLOEXEC);
  if (lock < 0 || check_regular(lock, &info) != 0) return 1;
  if (checked && info.st_uid != geteuid()) return 1;
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) return 1;
  const int old = floor_open(old_path, O_RDONLY | O_CLOEXEC);
  if (old < 0 || check_regular(old, NULL) != 0) return 1;
  char text[4096];
  ssize_t got;
  while ((got = read(old, text, sizeof text)) > 0) {
  }
  if (got < 0 || close(old) != 0) return 1;
  if (checked && close(lock) != 0) return 1; /* otherwise it goes with the process */
  return touch_fresh_pages(pages) == 0 ? 0 : 1;
}
