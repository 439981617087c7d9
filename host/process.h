// The program's arguments, console output, the date and process exit.
#pragma once

#include <cstddef>

namespace host {

// The program's arguments as bytes in the DOS code page, the bytes every path
// of this layer is read in. On Windows the C runtime hands main its
// arguments in the ANSI code page, so they are taken again from the command
// line and given in the OEM code page; elsewhere argv is already that.
char** dos_arguments(int argc, char** argv);

// Writes to standard output at once (no buffering of our own). False when
// not every byte could be written (a full disk, a closed pipe).
bool console_write(const char* text, size_t length);
void console_printf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Today's local date: month 1..12, day 1..31, full year.
void local_date(int* month, int* day, int* year);

[[noreturn]] void exit_process(int status);

}  // namespace host
