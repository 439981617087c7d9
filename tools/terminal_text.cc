/*
 * One loop, escaped_where, does the work for the three public functions, which differ only in two
 * switches: whether bytes from 0x80 up are escaped, and whether an ambiguous backslash is doubled.
 */
#include "tools/terminal_text.h"

namespace tools {
namespace {

std::string escaped_where(std::string_view text, bool high_bytes_too,
                          bool backslashes_doubled = false) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto kept = [high_bytes_too](unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || !high_bytes_too);
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char byte = static_cast<unsigned char>(c);
    if (kept(byte)) {
      out += c;
      // Only the backslash before a risky byte is doubled: two backslashes and a "b" come out as
      // three and a "b". One at the very end stays single, as nothing follows it.
      if (c == '\\' && backslashes_doubled && i + 1 < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if (next == 'x' || next == '\\' || !kept(next)) out += c;
      }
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

std::string unambiguous_escaped(std::string_view text, bool high_bytes_too) {
  return escaped_where(text, high_bytes_too, true);
}

}  // namespace tools
