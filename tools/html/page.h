// The web page of a DOS text file: the file shown on the DOS screen model,
// written as one HTML5 page in UTF-8 that looks as the screen does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/html/dos_screen.h"

namespace html {

// The largest file a page is made of.
inline constexpr size_t kMaxTextBytes = 1 << 20;

enum class PageResult { done, not_text, too_many_rows, too_large };

// Makes the page of bytes (code page 437, code_points as host::
// cp437_code_points gives them). A NUL before the end-of-file mark 0x1A
// makes the bytes not text; *where (when given) then holds its offset.
PageResult render_page(const uint8_t* bytes, size_t length,
                       const char32_t (&code_points)[256], std::string& page,
                       size_t* where = nullptr);

// The page of a screen, titled by its first row that shows text.
std::string screen_page(const Screen& screen);

// Appends a character as UTF-8 (U+FFFD in place of a code point that is
// not a character).
void append_utf8(std::string& out, char32_t ch);

}  // namespace html
