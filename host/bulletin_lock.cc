// The configured bound on the wait for a bulletin lock.
#include <cstdlib>

#include "host/bulletin_lock.h"

namespace host {

namespace {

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

}  // namespace host
