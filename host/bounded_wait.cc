// The settings that give a wait's bound in seconds.
#include "host/bounded_wait.h"

#include <cstdlib>

namespace host::detail {

namespace {

// Seconds as "S", "S." or "S.F", as milliseconds, at most most_seconds; -1
// for any other text.
long milliseconds_of(const char* text, long most_seconds) {
  const char* c = text;
  if (*c < '0' || *c > '9') return -1;
  long seconds = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    seconds = seconds * 10 + (*c - '0');
    if (seconds > most_seconds) seconds = most_seconds;
  }
  long ms = seconds * 1000;
  if (*c == '.') {
    long unit = 100;
    for (++c; *c >= '0' && *c <= '9'; ++c, unit /= 10) ms += (*c - '0') * unit;
  }
  if (*c != '\0') return -1;
  return ms < most_seconds * 1000 ? ms : most_seconds * 1000;
}

}  // namespace

long seconds_setting_ms(const char* name, long default_ms, long most_seconds) {
  const char* setting = std::getenv(name);
  if (setting == nullptr) return default_ms;
  const long ms = milliseconds_of(setting, most_seconds);
  return ms >= 0 ? ms : default_ms;
}

}  // namespace host::detail
