// A model of the DOS screen as the DOS console with ANSI.SYS shows a text
// file: 80 columns, as many rows as the text reaches (nothing scrolls
// away), the cursor, the colour attribute and the escape sequences the
// driver knows (colours, cursor moves, save and restore, erase).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace html {

inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 5000;

// One character cell: a Unicode character (0 for a cell never written) and
// its colours as indexes into the 16-colour DOS palette (background 0..7).
struct Cell {
  char32_t ch = 0;
  uint8_t fg = 7;
  uint8_t bg = 0;
};

struct Screen {
  std::vector<Cell> cells;  // rows() * kColumns, row after row
  int rows() const { return static_cast<int>(cells.size() / kColumns); }
  const Cell& at(int row, int column) const {
    return cells[static_cast<size_t>(row) * kColumns + column];
  }
};

enum class ScreenResult { done, too_many_rows };

// Shows bytes (code page 437, up to a 0x1A end-of-file mark) on a fresh
// screen; code_points maps each byte to its character. The screen keeps the
// rows up to the last one written to. Control bytes the console does not act
// on are dropped; blinking is not shown.
ScreenResult show_dos_text(const uint8_t* bytes, size_t length,
                           const char32_t (&code_points)[256], Screen& screen);

}  // namespace html
