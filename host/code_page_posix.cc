// Code page 437 through glibc's iconv, one byte at a time.
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "host/code_page.h"
#include "host/file_io.h"

namespace host {

// On failure the entries before the failing byte are already written, so the table counts only
// when 0 is returned.
int cp437_code_points(char32_t (&table)[256]) {
  // Naming the byte order keeps iconv from putting a byte order mark ahead of the first character.
  iconv_t converter = iconv_open("UTF-32LE", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return errno != 0 ? errno : kIoError;
  int error = 0;
  for (int b = 0; b < 256 && error == 0; ++b) {
    char in[1] = {static_cast<char>(b)};
    unsigned char out[4] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        out_left != 0) {
      error = errno != 0 ? errno : EILSEQ;
      break;
    }
    // Lowest byte first on any host: byte 0x80 gives C7 00 00 00, so U+00C7.
    table[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                     static_cast<uint32_t>(out[3]) << 24);
  }
  // Reached after a failed byte too, with its reason already saved in error.
  iconv_close(converter);
  return error;
}

}  // namespace host
