// The console's rules, as DOS follows them when it types a file:
//   CR goes to column 0; LF goes one row down in the same column; BS goes
//   one column left; TAB writes blanks to the next multiple of 8; BEL and
//   every other control byte do nothing; 0x1A ends the file.
//   A character written in column 79 moves the cursor to the start of the
//   next row (unless ESC[=7l turned wrapping off).
//   ESC[ n A/B/C/D moves the cursor, ESC[ r;c H (or f) places it, ESC[s and
//   ESC[u save and restore it, ESC[2J clears the screen and homes the
//   cursor (0J and 1J clear below and above it), ESC[K clears to the end of
//   the row, all in the current colours; ESC[ ... m sets the attribute
//   (0 normal, 1 bright, 5 blink, 7 reverse, 8 concealed, 30-37 foreground,
//   40-47 background). Any other sequence is read and ignored.
// The screen has no bottom: rows are added as the cursor reaches them, up to
// kMaxRows, so a long file shows whole.
#include "tools/html/dos_screen.h"

#include <algorithm>

namespace html {

namespace {

// ANSI colour numbers (30 + n) in the order of the DOS palette's indexes.
constexpr uint8_t kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kMaxParameters = 16;
constexpr int kMaxParameter = 9999;

struct Attribute {
  uint8_t fg = 7;  // 0..7
  uint8_t bg = 0;  // 0..7
  bool bright = false;
  bool reverse = false;
  bool concealed = false;
};

class Console {
 public:
  Console(const char32_t (&code_points)[256], Screen& screen)
      : code_points_(code_points), screen_(screen) {}

  bool failed() const { return failed_; }

  void take(uint8_t byte) {
    switch (state_) {
      case State::text: text(byte); break;
      case State::escape: escape(byte); break;
      case State::sequence: sequence(byte); break;
    }
  }

  void finish() { trim(); }

 private:
  enum class State { text, escape, sequence };

  void text(uint8_t byte) {
    switch (byte) {
      case 0x1B: state_ = State::escape; return;
      case '\r': column_ = 0; return;
      case '\n': ++row_; return;
      case '\b': if (column_ > 0) --column_; return;
      case '\t':
        for (int i = 0; i < 8; ++i) {
          put(U' ');
          if (column_ % 8 == 0) break;
        }
        return;
      default: break;
    }
    const char32_t ch = code_points_[byte];
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return;  // a control: dropped
    put(ch);
  }

  void escape(uint8_t byte) {
    if (byte == '[') {
      state_ = State::sequence;
      count_ = 0;
      has_digit_ = false;
      parameters_[0] = 0;
      private_ = false;
      return;
    }
    state_ = State::text;  // a lone ESC is dropped; the byte shows as it is
    text(byte);
  }

  void sequence(uint8_t byte) {
    if (byte >= '0' && byte <= '9') {
      if (count_ < kMaxParameters) {
        parameters_[count_] =
            std::min(parameters_[count_] * 10 + (byte - '0'), kMaxParameter);
      }
      has_digit_ = true;
      return;
    }
    if (byte == ';') {
      if (count_ < kMaxParameters) ++count_;
      if (count_ < kMaxParameters) parameters_[count_] = 0;
      has_digit_ = false;
      return;
    }
    if (byte == '=' || byte == '?' || byte == '<' || byte == '>') {
      private_ = true;
      return;
    }
    state_ = State::text;
    if (byte < 0x40 || byte > 0x7E) {  // not a sequence after all
      text(byte);
      return;
    }
    const int given = std::min(count_ + (has_digit_ || count_ > 0 ? 1 : 0),
                               kMaxParameters);
    act(static_cast<char>(byte), given);
  }

  int parameter(int index, int given, int otherwise) const {
    if (index >= given || parameters_[index] == 0) return otherwise;
    return parameters_[index];
  }

  void act(char final_byte, int given) {
    switch (final_byte) {
      case 'A': row_ = std::max(0, row_ - parameter(0, given, 1)); break;
      case 'B': row_ = std::min(kMaxRows, row_ + parameter(0, given, 1)); break;
      case 'C': column_ = std::min(kColumns - 1, column_ + parameter(0, given, 1)); break;
      case 'D': column_ = std::max(0, column_ - parameter(0, given, 1)); break;
      case 'H':
      case 'f':
        row_ = std::min(kMaxRows, parameter(0, given, 1) - 1);
        column_ = std::min(kColumns, parameter(1, given, 1)) - 1;
        break;
      case 's': saved_row_ = row_; saved_column_ = column_; break;
      case 'u': row_ = saved_row_; column_ = saved_column_; break;
      case 'J': erase_screen(given > 0 ? parameters_[0] : 0); break;
      case 'K': erase(row_, column_, kColumns); break;
      case 'm': attribute(given); break;
      case 'h':
      case 'l':
        if (private_ && given > 0 && parameters_[0] == 7) wrap_ = final_byte == 'h';
        break;
      default: break;
    }
  }

  void attribute(int given) {
    if (given == 0) attribute_ = Attribute();
    for (int i = 0; i < given; ++i) {
      const int p = parameters_[i];
      if (p == 0) attribute_ = Attribute();
      else if (p == 1) attribute_.bright = true;
      else if (p == 7) attribute_.reverse = true;
      else if (p == 8) attribute_.concealed = true;
      else if (p >= 30 && p <= 37) attribute_.fg = kAnsiToDos[p - 30];
      else if (p >= 40 && p <= 47) attribute_.bg = kAnsiToDos[p - 40];
      // 5 (blink) and the rest change nothing that the page shows
    }
  }

  Cell blank() const {
    Cell cell;
    cell.ch = 0;
    paint(cell);
    return cell;
  }

  void paint(Cell& cell) const {
    uint8_t fg = attribute_.fg;
    uint8_t bg = attribute_.bg;
    if (attribute_.reverse) std::swap(fg, bg);
    if (attribute_.bright) fg = static_cast<uint8_t>(fg | 8);
    if (attribute_.concealed) fg = bg;
    cell.fg = fg;
    cell.bg = bg;
  }

  // Makes the row exist; false when it lies beyond the screen's last row.
  bool reach(int row) {
    if (row >= kMaxRows) {
      failed_ = true;
      return false;
    }
    const size_t wanted = static_cast<size_t>(row + 1) * kColumns;
    if (screen_.cells.size() < wanted) screen_.cells.resize(wanted);
    return true;
  }

  void put(char32_t ch) {
    if (column_ >= kColumns) column_ = kColumns - 1;
    if (!reach(row_)) return;
    Cell& cell = screen_.cells[static_cast<size_t>(row_) * kColumns + column_];
    cell.ch = ch;
    paint(cell);
    if (column_ < kColumns - 1) {
      ++column_;
    } else if (wrap_) {
      column_ = 0;
      ++row_;
    }
  }

  void erase(int row, int from, int to) {
    if (from >= to || !reach(row)) return;
    const Cell empty = blank();
    std::fill_n(screen_.cells.begin() + static_cast<long>(row) * kColumns + from,
                to - from, empty);
  }

  void erase_screen(int how) {
    if (how == 2) {
      const Cell empty = blank();
      std::fill(screen_.cells.begin(), screen_.cells.end(), empty);
      row_ = column_ = 0;
    } else if (how == 0) {
      erase(row_, column_, kColumns);
      for (int r = row_ + 1; r < screen_.rows(); ++r) erase(r, 0, kColumns);
    } else if (how == 1) {
      for (int r = 0; r < row_ && r < screen_.rows(); ++r) erase(r, 0, kColumns);
      erase(row_, 0, column_ + 1);
    }
  }

  // Drops the rows at the bottom that show nothing: no character and the
  // page's own black.
  void trim() {
    int rows = screen_.rows();
    while (rows > 0) {
      const Cell* row = &screen_.cells[static_cast<size_t>(rows - 1) * kColumns];
      if (!std::all_of(row, row + kColumns, [](const Cell& c) {
            return (c.ch == 0 || c.ch == U' ') && c.bg == 0;
          })) {
        break;
      }
      --rows;
    }
    screen_.cells.resize(static_cast<size_t>(rows) * kColumns);
  }

  const char32_t (&code_points_)[256];
  Screen& screen_;
  State state_ = State::text;
  Attribute attribute_;
  int row_ = 0;
  int column_ = 0;
  int saved_row_ = 0;
  int saved_column_ = 0;
  bool wrap_ = true;
  bool failed_ = false;
  int parameters_[kMaxParameters] = {};
  int count_ = 0;
  bool has_digit_ = false;
  bool private_ = false;
};

}  // namespace

ScreenResult show_dos_text(const uint8_t* bytes, size_t length,
                           const char32_t (&code_points)[256], Screen& screen) {
  screen.cells.clear();
  Console console(code_points, screen);
  for (size_t i = 0; i < length && bytes[i] != 0x1A && !console.failed(); ++i) {
    console.take(bytes[i]);
  }
  if (console.failed()) return ScreenResult::too_many_rows;
  console.finish();
  return ScreenResult::done;
}

}  // namespace html
