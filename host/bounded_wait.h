// Waiting a bounded time for something another program holds (the bulletin
// lock; on Windows, an old bulletin another program keeps open), and the
// settings that give such bounds in seconds. Only host/ includes this.
#pragma once

#include <cstdint>

#include "host/native_file.h"

namespace host::detail {

// Calls attempt(busy) until it leaves busy false or wait_ms have passed
// since the first call found it busy, pausing at most pause_ms between
// calls; the last call's result. A first call that succeeds reads no clock.
template <typename Attempt>
int retry_within(long wait_ms, int64_t pause, Attempt attempt) {
  int64_t deadline = 0;
  for (bool first = true;; first = false) {
    bool busy = false;
    const int result = attempt(busy);
    if (!busy) return result;
    const int64_t now = clock_ms();
    if (first) deadline = now + wait_ms;
    const int64_t left = deadline - now;
    if (left <= 0) return result;
    pause_ms(left < pause ? left : pause);
  }
}

// The setting name in milliseconds, when it is set to whole or decimal
// seconds ("S", "S." or "S.F"; decimals past the third are read and
// dropped), at most most_seconds; otherwise default_ms.
long seconds_setting_ms(const char* name, long default_ms, long most_seconds);

}  // namespace host::detail
