// The DOS code page (437) as Unicode, through the platform's own converter:
// iconv on POSIX, MultiByteToWideChar on Windows (without MB_USEGLYPHCHARS,
// so that both give the same characters: controls stay controls).
#pragma once

#include <cstdint>

namespace host {

// Fills table[b] with the Unicode code point of byte b of code page 437.
// 0, or the errno-style reason the converter is not available.
int cp437_code_points(char32_t (&table)[256]);

}  // namespace host
