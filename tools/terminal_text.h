// Text that came from a BBS file, made safe to print in a tool's own
// messages: a control byte could otherwise move the cursor, clear the
// screen or forge a line on the sysop's terminal or in the journal.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The text with each control byte (0x00 to 0x1F and 0x7F) as \xHH, two
// lower-case hex digits; every other byte as it is.
std::string controls_escaped(std::string_view text);

// The same for a journal line, which must be ASCII to be shown as text: the
// bytes 0x80 to 0xFF (the DOS code page's letters) as \xHH too.
std::string journal_escaped(std::string_view text);

// The same as journal_escaped, read back unambiguously: a backslash that an
// "x", another backslash or an escaped byte follows is doubled. So a DOS
// path stays as DOS writes it (C:\BBS\DATA), and C:\xfer reads C:\\xfer.
// For the inspector's listings of BBS texts; without high_bytes_too the
// bytes 0x80 to 0xFF stay as they are, as in controls_escaped.
std::string unambiguous_escaped(std::string_view text, bool high_bytes_too = true);

}  // namespace tools
