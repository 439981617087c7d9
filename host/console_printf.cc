// Formatted console output, over each platform's console_write: one write
// of the whole text.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "host/process.h"

namespace host {

void console_printf(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
    console_write(text, static_cast<size_t>(length));
  } else if (length >= 0) {  // too long for the buffer: once, on the heap
    const size_t size = static_cast<size_t>(length) + 1;
    const std::unique_ptr<char[]> longer(new (std::nothrow) char[size]);
    if (longer != nullptr &&
        std::vsnprintf(longer.get(), size, format, again) == length) {
      console_write(longer.get(), static_cast<size_t>(length));
    }
  }
  va_end(again);
  va_end(arguments);
}

}  // namespace host
