/*
 * Renders the input as a web page and as JSON, and checks each result separately. Output that was
 * made must be well-formed UTF-8 without control characters other than the line feed, and a
 * refused conversion must leave its string empty. The page must also have its full opening and
 * closing. The first broken rule is returned as text.
 */
#include "tests/fuzz/html_page_body.h"

#include "host/code_page.h"
#include "tools/html/bulletin_json.h"
#include "tools/html/page.h"

namespace fuzz {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
size_t sequence_length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to BF are
  // continuation bytes; all of them give 0.
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF                 ? 3
                  : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  // For a single byte at the very end this reads the string's terminator, which std::string allows
  // at index size().
  const uint8_t second = byte(i + 1);
  // The second byte settles what the lead cannot: E0 80 and F0 80 are overlong, ED A0 starts a
  // surrogate (ED A0 80 would be U+D800), and F4 90 lies beyond U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
    return 0;
  }
  return length;
}

std::string check_text(const char* what, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequence_length(text, i);
    if (length == 0) return std::string(what) + ": not UTF-8 at byte " + std::to_string(i);
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (length == 1 && ((b < 0x20 && b != '\n') || b == 0x7F)) {
      return std::string(what) + ": control byte " + std::to_string(b) + " at byte " +
             std::to_string(i);
    }
    i += length;
  }
  return "";
}

}  // namespace

std::string render_page_from(const uint8_t* data, size_t size) {
  // The table is filled once per process; if that failed, every later call reports it too.
  static char32_t code_points[256];
  static const int converter = host::cp437_code_points(code_points);
  if (converter != 0) return "code page 437 unavailable";
  std::string page;
  const html::PageResult result = html::render_page(data, size, code_points, page);
  if (result == html::PageResult::done) {
    if (std::string problem = check_text("page", page); !problem.empty()) return problem;
    if (page.rfind("<!DOCTYPE html>\n", 0) != 0 || !page.ends_with("</pre>\n</body>\n</html>\n")) {
      return "page: not a whole page";
    }
  } else if (!page.empty()) {
    return "page: refused, yet text given";
  }
  std::string json;
  if (html::bulletin_json(data, size, code_points, json) == html::JsonResult::done) {
    if (std::string problem = check_text("json", json); !problem.empty()) return problem;
  } else if (!json.empty()) {
    return "json: refused, yet text given";
  }
  return "";
}

}  // namespace fuzz
