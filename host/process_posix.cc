// Console output, today's date and the end of the process.
#include "host/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace host {

char** dos_arguments(int, char** argv) { return argv; }

namespace {

constexpr int kStandardOutput = 1;

}  // namespace

bool console_write(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(kStandardOutput, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Should the clock be unreadable, the date is the first day DOS knows.
void local_date(int* month, int* day, int* year) {
  *month = 1;
  *day = 1;
  *year = 1980;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (now == static_cast<std::time_t>(-1) ||
      localtime_r(&now, &parts) == nullptr) {
    return;
  }
  *month = parts.tm_mon + 1;
  *day = parts.tm_mday;
  *year = parts.tm_year + 1900;
}

// Console output is never buffered here, so nothing can be lost; exit()
// still flushes any standard stream and runs the exit handlers.
[[noreturn]] void exit_process(int status) { std::exit(status & 0xFF); }

}  // namespace host
