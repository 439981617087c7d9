#include "tools/inspect/output.h"

#include <cstdarg>
#include <cstdio>

#include "tools/inspect/commands.h"
#include "tools/terminal_text.h"

namespace inspect {


Output::Output(bool json) : json_(json) {}

void Output::text(const char* format, ...) {
  if (json_) return;
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
}

int Output::finish(int status) {
  if (json_) {
    // Texts from the files or the command line need not be UTF-8: a byte
    // that is not becomes U+FFFD rather than failing the document.
    const std::string text = document_.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  // Output that could not be written all is a failure, not a result.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    print_error("standard output could not be written");
    return kExitUsage;
  }
  return status;
}

void print_error(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("tobrax-inspect: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

std::string shown_bytes(const uint8_t* bytes, size_t length) {
  return tools::unambiguous_escaped(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

std::string hex_bytes(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace inspect
