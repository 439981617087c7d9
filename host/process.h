// Console output, the date and process exit.
#pragma once

#include <cstddef>

namespace host {

// Writes to standard output at once (no buffering of our own).
void console_write(const char* text, size_t length);
void console_printf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Today's local date: month 1..12, day 1..31, full year.
void local_date(int* month, int* day, int* year);

[[noreturn]] void exit_process(int status);

}  // namespace host
