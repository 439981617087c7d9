// tobrax-inspect's fatal stop for the tests and harnesses that run its
// commands in process: the stop comes back to them as FatalStop. Compiled
// into each such executable itself, so that the stop is there whatever
// order the libraries link in.
#include "tests/support/test_hooks.h"
#include "tools/inspect/engine_stop.h"

void inspect::stop_command(void*, int16_t code) { throw FatalStop{code}; }
