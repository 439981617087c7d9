// The configured bound on the wait for a bulletin lock, and where the lock
// file of a pair is.
#include <cstdlib>

#include "host/bulletin_lock.h"
#include "host/bulletin_lock_parts.h"
#include "host/file_io.h"
#include "host/link_target.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr char kLockEnding[] = "lock";  // ".<name>.tobrax-lock"
constexpr long kLongestWaitSeconds = 24L * 60 * 60;  // a day

// Seconds as "S", "S." or "S.F" (decimals past the third are read and
// dropped), as milliseconds, at most a day; -1 for any other text.
long milliseconds_of(const char* text) {
  const char* c = text;
  if (*c < '0' || *c > '9') return -1;
  long seconds = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    seconds = seconds * 10 + (*c - '0');
    if (seconds > kLongestWaitSeconds) seconds = kLongestWaitSeconds;
  }
  long ms = seconds * 1000;
  if (*c == '.') {
    long unit = 100;
    for (++c; *c >= '0' && *c <= '9'; ++c, unit /= 10) ms += (*c - '0') * unit;
  }
  if (*c != '\0') return -1;
  return ms < kLongestWaitSeconds * 1000 ? ms : kLongestWaitSeconds * 1000;
}

}  // namespace

long bulletin_lock_wait_ms() {
  const char* setting = std::getenv("TOBRAX_LOCK_WAIT");
  if (setting == nullptr) return kLockWaitDefaultMs;
  const long ms = milliseconds_of(setting);
  return ms >= 0 ? ms : kLockWaitDefaultMs;
}

namespace detail {

int lock_file_path(const char* dos_plain_path, char (&out)[kHostPathSize]) {
  char target[kHostPathSize];
  int error = resolve_dos_path(dos_plain_path, true, target, sizeof target);
  if (error == 0) error = follow_links(target, sizeof target);
  // No lock file is made beside a folder, a FIFO or a device: the pair could
  // not be replaced anyway.
  if (error == 0 && !file_or_nothing(target)) error = kAccessDenied;
  if (error == 0) error = name_beside(target, kLockEnding, out, sizeof out);
  return error;
}

}  // namespace detail

}  // namespace host
