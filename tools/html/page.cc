// The page: a fixed head (character set, a Content-Security-Policy that
// allows nothing but the page's own style sheet, a viewport for phones, the
// title), then the screen as one <pre>, a row per line, each run of cells
// in the same colours a <span> with the colours' classes.
#include "tools/html/page.h"

#include <cstring>
#include <string_view>

#include "tools/html/page_style.h"

namespace html {

namespace {

// Checks the bytes, lets show_dos_text play them onto a Screen and writes that grid out as HTML.
// render_page is the way in for a file: it refuses oversized input and NUL bytes before a screen
// is built, then hands the screen to screen_page, which also serves a caller that already has one.
// The helpers append to a growing string, and both rows and title pass their characters through
// append_escaped. Cells in the two default colours get no span, so their look is left to the style
// sheet.
constexpr uint8_t kDefaultFg = 7;
constexpr uint8_t kDefaultBg = 0;

bool blank(const Cell& cell) { return cell.ch == 0 || cell.ch == U' '; }

void append_escaped(std::string& out, char32_t ch) {
  switch (ch) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    case U'"': out += "&quot;"; break;
    default: append_utf8(out, ch); break;
  }
}

// The digest as the policy gives it: base64 of the bytes the hex names.
std::string base64_of_hex(std::string_view hex) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Setting bit 0x20 folds upper case to lower, so B and b both give 11. The input must be hex
  // digits; nothing else is recognised.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  }
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    }
    for (size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 characters and the rest is padding. A SHA-256 digest has 32 bytes: ten
      // full groups, then one with n = 2 that gives three characters and one equals sign, 44 in
      // all.
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// The row's cells up to its last one that shows anything.
int shown_width(const Screen& screen, int row) {
  int width = kColumns;
  while (width > 0) {
    const Cell& cell = screen.at(row, width - 1);
    // A blank on a coloured background shows as a bar, so it ends the trimming. A row of HI and 78
    // default blanks gets width 2, an empty row 0.
    if (!blank(cell) || cell.bg != kDefaultBg) break;
    --width;
  }
  return width;
}

void open_span(std::string& out, uint8_t fg, uint8_t bg) {
  if (fg == kDefaultFg && bg == kDefaultBg) return;
  out += "<span class=\"";
  static constexpr const char* kNumbers[] = {"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                             "8", "9", "10", "11", "12", "13", "14", "15"};
  // Foreground 12 on background 1 gives the classes f12 and b1. The mask keeps the index inside
  // the 16 names.
  if (fg != kDefaultFg) (out += 'f') += kNumbers[fg & 15];
  if (fg != kDefaultFg && bg != kDefaultBg) out += ' ';
  if (bg != kDefaultBg) (out += 'b') += kNumbers[bg & 15];
  out += "\">";
}

// Needs the same colours open_span was given, as its test decides whether there is a span to
// close.
void close_span(std::string& out, uint8_t fg, uint8_t bg) {
  if (fg != kDefaultFg || bg != kDefaultBg) out += "</span>";
}

// A blank cell looks the same in any foreground: it joins the run it is in.
void append_row(std::string& out, const Screen& screen, int row) {
  const int width = shown_width(screen, row);
  bool open = false;
  uint8_t fg = kDefaultFg;
  uint8_t bg = kDefaultBg;
  for (int column = 0; column < width; ++column) {
    const Cell& cell = screen.at(row, column);
    // A blank that joins leaves fg as it was, so a red A, a grey space and a red B on one
    // background share a span.
    const bool same = open && cell.bg == bg && (cell.fg == fg || blank(cell));
    if (!same) {
      if (open) close_span(out, fg, bg);
      fg = cell.fg;
      bg = cell.bg;
      open_span(out, fg, bg);
      open = true;
    }
    append_escaped(out, blank(cell) ? U' ' : cell.ch);
  }
  if (open) close_span(out, fg, bg);
  out += '\n';
}

// The first row that shows text, its runs of blanks taken as one.
std::string title_of(const Screen& screen) {
  for (int row = 0; row < screen.rows(); ++row) {
    std::string title;
    bool gap = false;
    for (int column = 0; column < kColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      if (blank(cell)) {
        // Stays false for blanks before the first character. Blanks at the end of the row add
        // nothing, since the space is written when the next character comes.
        gap = !title.empty();
        continue;
      }
      if (gap) title += ' ';
      gap = false;
      append_escaped(title, cell.ch);
    }
    if (!title.empty()) return title;
  }
  return "Bulletin";
}

}  // namespace

void append_utf8(std::string& out, char32_t ch) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form. As an example of the encoding below,
  // U+2588 takes the three-byte branch and becomes E2 96 88.
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | ch >> 6);
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ch >> 18);
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string screen_page(const Screen& screen) {
  std::string page;
  page.reserve(1024 + static_cast<size_t>(screen.rows()) * 160 + sizeof kPageStyle);
  page +=
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'sha256-";
  page += base64_of_hex(kPageStyleSha256);
  page +=
      "'; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>";
  page += title_of(screen);
  page += "</title>\n<style>";
  // Nothing may be added between the style tags: the browser hashes the element's exact text, and
  // one extra line feed would no longer match the digest in the policy.
  page += kPageStyle;
  // Without it, an empty first row, which append_row writes as a bare line feed, would be the one
  // dropped.
  page += "</style>\n</head>\n<body>\n<pre>\n";  // a parser drops this line feed
  for (int row = 0; row < screen.rows(); ++row) append_row(page, screen, row);
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

PageResult render_page(const uint8_t* bytes, size_t length,
                       const char32_t (&code_points)[256], std::string& page,
                       size_t* where) {
  page.clear();
  if (length > kMaxTextBytes) return PageResult::too_large;
  // An empty vector may pass a null pointer, which memchr must not be given even with length 0.
  if (length == 0) {
    page = screen_page(Screen());
    return PageResult::done;
  }
  const void* end = std::memchr(bytes, 0x1A, length);
  const size_t text_length =
      end == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes);
  // The search ends at the 0x1A mark, so the bytes A, 0x1A, 0 still give a page showing A.
  const void* nul = text_length == 0 ? nullptr : std::memchr(bytes, 0, text_length);
  if (nul != nullptr) {
    if (where != nullptr) *where = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
    return PageResult::not_text;
  }
  Screen screen;
  if (show_dos_text(bytes, text_length, code_points, screen) != ScreenResult::done) {
    return PageResult::too_many_rows;
  }
  page = screen_page(screen);
  return PageResult::done;
}

}  // namespace html
