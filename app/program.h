// The program: banner, argument check, the main sequence and the one way out.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

// Runs the whole program over an engine of the variant (TOBRAXM's shared
// access, TOBRAXS's single user); ends the process through
// shut_down_and_exit and so never returns.
int tobrax_main(int argc, char** argv, EngineVariant variant);

namespace tobrax {

inline constexpr int kVersion = 6;
inline constexpr const char* kRevision = "0";

void show_banner(const Engine& e);
// Prints the usage text and ends with status 1.
[[noreturn]] void show_usage(Engine& e);
// Shuts the engine down and ends the process with the code's low byte
// (so -1 gives 255).
[[noreturn]] void shut_down_and_exit(Engine& e, int16_t code);

}  // namespace tobrax
