// A fatal stop of the engine inside tobrax-inspect. The tool's fatal-stop
// hooks throw it instead of ending the process, so that the command that ran
// the engine reports the stop (the engine prints nothing in the tool).
#pragma once

#include <cstdint>

namespace inspect {

struct EngineStop {
  int16_t code;
};

}  // namespace inspect
