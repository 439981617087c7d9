// Fatal-stop hooks for tests: instead of ending the process, the exit hook
// throws FatalStop, which the test catches; isam_close_all then resets the
// engine for the next case.
#pragma once

#include <cstdint>

struct FatalStop {
  int16_t code;
};

// Number given to the last fatal_notice_hook call; 0 when none.
extern int16_t last_fatal_notice;
