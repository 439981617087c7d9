// A fatal stop of the engine inside tobrax-inspect. While a command sets
// engine_stops_return, the tool's fatal-stop hook throws it instead of ending
// the process, so that the command reports the stop in its own output.
#pragma once

#include <cstdint>

namespace inspect {

struct EngineStop {
  int16_t code;
};

inline bool engine_stops_return = false;

}  // namespace inspect
