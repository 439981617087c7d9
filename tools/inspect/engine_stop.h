// The engine record of tobrax-inspect's commands, and what its fatal stop
// does. open_user_set makes the record over the single-user engine, its
// handles read-only; a fatal stop calls stop_command, which the executable
// supplies (fatal_stop.cc: the tool ends as for a file that cannot be read)
// and a harness supplies its own. lookup makes an engine of its own
// (lookup_walk.cc).
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

namespace inspect {

Engine& command_engine();

// engine is the Engine the stop came from. Must not return.
void stop_command(void* engine, int16_t code);

}  // namespace inspect
