// The two fatal-stop hooks of the engine, supplied by the program, once for
// both engine variants. isam_fatal prints its message, then calls
// fatal_notice_hook(number, "Fatal") and then fatal_exit_hook, which must not
// return to the engine.
#pragma once

#include <cstdint>

void fatal_notice_hook(int16_t number, const char* text);
[[noreturn]] void fatal_exit_hook(int16_t code);
