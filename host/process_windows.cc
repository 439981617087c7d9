// Console output, today's date and the end of the process, on Windows. The
// console gets the same bytes as on Linux: line feeds are not turned into
// CR LF (the Windows console starts a new line at a line feed, and output
// redirected to a file or a pipe stays byte for byte what Linux writes).
#include "host/process.h"

#include <windows.h>

#include <cstdlib>

namespace host {

void console_write(const char* text, size_t length) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  while (length > 0) {
    const DWORD part = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(out, text, part, &written, nullptr) || written == 0) {
      return;  // nowhere to report a broken console
    }
    text += written;
    length -= written;
  }
}

void local_date(int* month, int* day, int* year) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  *month = now.wMonth;
  *day = now.wDay;
  *year = now.wYear;
}

// Console output is never buffered here, so nothing can be lost; exit()
// still flushes any standard stream and runs the exit handlers.
[[noreturn]] void exit_process(int status) { std::exit(status & 0xFF); }

}  // namespace host
