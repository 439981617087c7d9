// The failure switch: counters per kind of operation and one armed fault.
#include "host/fault_injection.h"

#include "host/fault_point.h"

namespace host {

namespace detail {

FaultSwitch fault_switch;

bool fault_point_armed(Op op, long call, int* error) {
  // One shot: with k = 3, calls 1 and 2 pass, the third fails and later ones pass, though armed
  // stays set.
  if (fault_switch.fired || op != fault_switch.op || call != fault_switch.k) {
    return false;
  }
  fault_switch.fired = true;
  *error = fault_switch.error;
  return true;
}

}  // namespace detail

void fault_arm(Op op, long k, int error) {
  // A fresh switch zeroes the counters, so k counts from here.
  detail::fault_switch = detail::FaultSwitch();
  detail::fault_switch.armed = op != Op::count && k >= 1;
  detail::fault_switch.op = op;
  detail::fault_switch.k = k;
  detail::fault_switch.error = error;
}

void fault_disarm() { detail::fault_switch = detail::FaultSwitch(); }

long fault_calls(Op op) {
  // Op::count would index one past the end of calls.
  if (op == Op::count) return 0;
  return detail::fault_switch.calls[static_cast<int>(op)];
}

bool fault_fired() { return detail::fault_switch.fired; }

}  // namespace host
