// The JSON twin of a plain bulletin: the heading's date and each entry,
// split into name, From text and calls where the line's columns say so
// without guessing, else kept whole as its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace html {

enum class JsonResult { done, not_text, not_a_bulletin, too_large };

// The JSON document (UTF-8, code_points as for the page) of the plain
// bulletin's bytes.
JsonResult bulletin_json(const uint8_t* bytes, size_t length,
                         const char32_t (&code_points)[256], std::string& json);

}  // namespace html
