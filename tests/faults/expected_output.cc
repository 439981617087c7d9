/*
 * Composes the console texts and bulletin contents that a run is compared with, and takes a
 * written pair apart again. parse_new_pair builds a heading and an entry line from placeholder
 * values, uses them to locate the real ones, then rebuilds both files from what it found. Because
 * the result counts only if that rebuild matches byte for byte, the splitting steps before it can
 * be loose.
 */
#include "tests/faults/expected_output.h"

#include <cstdio>
#include <cstdlib>

namespace expect {

namespace {

constexpr size_t kDateLength = 8;

}  // namespace

std::string banner(char letter) {
  return std::string("\nTOBRAX v6.0/") + letter +
         " - QOR \"Last 10 Callers\" Bulletin Generator\n";
}

std::string config_failure(const char* file_name) {
  return std::string("\n\n\aUnable to Open ") + file_name + "\n\n";
}

std::string out_file_error() { return "\n\n\aError Opening Out File!\n"; }

std::string fatal_message(int number) {
  return "\nISAM fatal error #" + std::to_string(number) + ".\n" +
         std::string(14, '\a');
}

namespace {

std::string old_entries(int count) {
  std::string lines;
  for (int k = 1; k <= count; ++k) {
    lines += entry_line("OLD CALLER " + std::to_string(k), "Old Town", 100 + k);
  }
  return lines;
}

}  // namespace

// An old heading (dated long ago) and its entries.
std::string old_plain(int count) {
  return plain_bulletin("01/02/99", "", "") + old_entries(count);
}

std::string old_twin() { return "\x1b[0;1;34m\r\n an old twin\r\n\x1b[0;37m"; }

// With ten old entries, the line of "OLD CALLER 10" drops out and 1 to 9 stay.
std::string old_kept(int count) { return old_entries(count < 9 ? count : 9); }

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool parse_new_pair(const std::string& plain, const std::string& twin,
                    const std::string& caller, NewPair& pair) {
  // The heading with a placeholder date of the same length.
  const std::string heading = plain_bulletin(std::string(kDateLength, '#'), "", "");
  // The heading text behind the date is not compared here; the rebuild at the end covers it.
  const size_t date_at = heading.find('#');
  if (plain.size() < heading.size() || plain.compare(0, date_at, heading, 0, date_at) != 0) {
    return false;
  }
  pair.date = plain.substr(date_at, kDateLength);
  size_t at = heading.size();
  const std::string sample = entry_line(caller, "", 0);
  const std::string name_part = sample.substr(0, sample.size() - 4);  // " 0\r\n"
  if (plain.compare(at, name_part.size(), name_part) != 0) return false;
  at += name_part.size();
  const size_t line_end = plain.find("\r\n", at);
  if (line_end == std::string::npos) return false;
  const std::string body = plain.substr(at, line_end - at);
  // From may contain blanks, so the last one divides: "Springfield, IL 4242" gives "Springfield,
  // IL" and 4242, while " 0" gives an empty From.
  const size_t blank = body.rfind(' ');
  if (blank == std::string::npos) return false;
  pair.from = body.substr(0, blank);
  const std::string number = body.substr(blank + 1);
  char* end = nullptr;
  pair.calls = std::strtol(number.c_str(), &end, 10);
  // For an empty string strtol also leaves end on the terminator, so emptiness needs its own test.
  if (number.empty() || *end != '\0') return false;
  pair.kept = plain.substr(line_end + 2);
  const std::string entry = entry_line(caller, pair.from, pair.calls);
  return plain == plain_bulletin(pair.date, entry, pair.kept) &&
         twin == ansi_bulletin(pair.date, entry, pair.kept);
}

}  // namespace expect
