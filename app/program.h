// The program: banner, argument check, the main sequence and the one way out.
#pragma once

#include <cstdint>

// Runs the whole program; ends the process through shut_down_and_exit and so
// never returns.
int tobrax_main(int argc, char** argv);

namespace tobrax {

inline constexpr int kVersion = 6;
inline constexpr const char* kRevision = "0";

void show_banner();
// Prints the usage text and ends with status 1.
[[noreturn]] void show_usage();
// Shuts the engine down and ends the process with the code's low byte
// (so -1 gives 255).
[[noreturn]] void shut_down_and_exit(int16_t code);

}  // namespace tobrax
