// BBS texts in the tools' messages: control bytes (and in the journal and
// the inspector the code page's bytes) as \xHH, and in the inspector's
// listings a backslash doubled only where the text would otherwise read
// back in two ways.
#include "tools/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads an unambiguous text back: "\\" a backslash, "\xHH" a byte, any other
// backslash as it stands.
std::string read_back(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct TextCase {
  std::string bbs_text;
  std::string journal;      // journal_escaped
  std::string unambiguous;  // unambiguous_escaped
};

TEST(TerminalText, EscapesControlBytesAndReadsBackOneWay) {
  const TextCase cases[] = {
      {"C:\\BBSFIL~1\\USERDA~1", "C:\\BBSFIL~1\\USERDA~1", "C:\\BBSFIL~1\\USERDA~1"},
      {"C:\\xfer", "C:\\xfer", "C:\\\\xfer"},
      {"Q:\\\x1b[2J", "Q:\\\\x1b[2J", "Q:\\\\\\x1b[2J"},
      {"A\\\\B", "A\\\\B", "A\\\\\\B"},
      {"END\\", "END\\", "END\\"},
      {"Z\x81RICH\a", "Z\\x81RICH\\x07", "Z\\x81RICH\\x07"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.bbs_text);
    EXPECT_EQ(tools::journal_escaped(c.bbs_text), c.journal);
    EXPECT_EQ(tools::unambiguous_escaped(c.bbs_text), c.unambiguous);
    EXPECT_EQ(read_back(tools::unambiguous_escaped(c.bbs_text)), c.bbs_text);
  }
  EXPECT_EQ(tools::unambiguous_escaped("Z\x81" "\\x", false), "Z\x81\\\\x");
}

}  // namespace
