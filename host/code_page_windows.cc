// Code page 437 through MultiByteToWideChar, one byte at a time. Every
// character of the code page lies in the Basic Multilingual Plane.
#include <windows.h>

#include "host/code_page.h"
#include "host/file_io.h"

namespace host {

int cp437_code_points(char32_t (&table)[256]) {
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t out[2] = {};
    if (MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, out, 2) != 1) {
      return kIoError;
    }
    table[b] = static_cast<char32_t>(out[0]);
  }
  return 0;
}

}  // namespace host
