// Fatal-stop hooks for tests: instead of ending the process, the stop hook
// throws FatalStop, which the test catches; isam_close_all then resets the
// engine for the next case.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

struct FatalStop {
  int16_t code;
};

// Number given to the last notice of a fatal stop; 0 when none.
extern int16_t last_fatal_notice;

FatalHooks test_fatal_hooks();

// The number of the fatal stop that run ends in, 0 when it returns.
template <class Run>
int16_t fatal_stop_of(Run&& run) {
  try {
    run();
  } catch (const FatalStop& stop) {
    return stop.code;
  }
  return 0;
}
