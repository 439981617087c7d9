/* The floor of a run that writes nothing: a static C program that makes only
 * the reads such a run needs and nothing else, so that what a run of TOBRAX
 * costs beyond it is neither process start nor reading.
 *
 *   tobrax-bench-floor-read LOCKFILE OLDBULLETIN FILE@OFFSET+LENGTH[,...]...
 *
 * Each FILE argument is opened read-only once and read at each of its
 * spans with pread (the two configuration records, the headers of the data
 * and index files, the index nodes of one search, the record); scripts/bench
 * takes the spans from a traced run of the program. Then the pair's lock is
 * taken (open, created if missing, and an exclusive flock that does not
 * wait) and the old plain bulletin is read whole. Exits 0, or 1 when any
 * step fails. */
#define _DEFAULT_SOURCE /* flock, pread */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static int read_spans(char* argument) {
  char* at = strrchr(argument, '@');
  if (at == NULL) return -1;
  *at = '\0';
  const int fd = open(argument, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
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
  if (argc < 3) return 1;
  for (int i = 3; i < argc; ++i)
    if (read_spans(argv[i]) != 0) return 1;
  const int lock = open(argv[1], O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) return 1;
  const int old = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (old < 0) return 1;
  char text[4096];
  ssize_t got;
  while ((got = read(old, text, sizeof text)) > 0) {
  }
  if (got < 0 || close(old) != 0) return 1;
  return 0; /* the lock goes with the process */
}
