// The body of the web page harness: the input is a DOS text file; its page
// and its JSON are made, and whatever the bytes, each is refused with a
// reason or comes out as well-formed UTF-8 with no control character but
// the line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// "" when every check held, else what went wrong.
std::string render_page_from(const uint8_t* data, size_t size);

}  // namespace fuzz
