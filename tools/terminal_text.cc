/*
 * Rewrites bytes that a terminal or journal could act on as \xHH text, in one pass shared by both
 * entry points, which differ only in whether bytes from 0x80 up are escaped as well.
 */
#include "tools/terminal_text.h"

namespace tools {
namespace {

std::string escaped_where(std::string_view text, bool high_bytes_too) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, 0x80 would compare as -128 and be taken for a control byte.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || !high_bytes_too)) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace

std::string controls_escaped(std::string_view text) { return escaped_where(text, false); }

std::string journal_escaped(std::string_view text) { return escaped_where(text, true); }

}  // namespace tools
