// tobrax-inspect's fatal-stop hooks, shared by both engine builds it links:
// a fatal stop comes back to the command as EngineStop.
#include "isam/fatal_hooks.h"
#include "tools/inspect/engine_stop.h"

void fatal_notice_hook(int16_t, const char*) {}

void fatal_exit_hook(int16_t code) { throw inspect::EngineStop{code}; }
