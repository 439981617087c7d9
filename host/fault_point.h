// The inside of the failure switch: each host operation passes one of these
// points before it touches the operating system. Only host/ includes this.
#pragma once

#include <atomic>
#include <cstddef>

#include "host/fault_injection.h"

namespace host::detail {

struct FaultSwitch {
  bool armed = false;  // tested first: the only cost when the switch is off
  bool fired = false;
  Op op = Op::open;
  long k = 0;
  int error = 0;
  long calls[static_cast<int>(Op::count)] = {};
};

extern FaultSwitch fault_switch;

bool fault_point_armed(Op op, long call, int* error);

// Counts one call of op. True when this call is the armed one; *error is
// then the error it must fail with (0: a short transfer, for read and write).
// The count is raised as one read-and-write of memory: a plain increment
// reads first, and the untouched page then takes two faults, one to read
// and one to write.
inline bool fault_point(Op op, int* error) {
  const long call = std::atomic_ref<long>(fault_switch.calls[static_cast<int>(op)])
                        .fetch_add(1, std::memory_order_relaxed) +
                    1;
  if (!fault_switch.armed) return false;
  return fault_point_armed(op, call, error);
}

// The length of an injected short transfer: half of what was asked for,
// which is at least one byte fewer.
inline size_t fault_short_length(size_t length) { return length / 2; }

}  // namespace host::detail
