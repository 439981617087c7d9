// The harnesses' fatal-stop hooks: instead of ending the process, a fatal
// stop comes back to the harness as FatalStop, which it catches before
// isam_close_all resets the engine. Compiled into each harness executable
// itself, so the hooks are there whatever order the libraries link in.
#include "isam/fatal_hooks.h"
#include "tests/support/test_hooks.h"

void fatal_notice_hook(int16_t, const char*) {}

void fatal_exit_hook(int16_t code) { throw FatalStop{code}; }
