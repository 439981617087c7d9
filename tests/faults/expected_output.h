// What TOBRAXM and TOBRAXS print and write, as the tests expect it: the
// banner and messages on standard output, and the bulletin pair on disk. A
// new pair can also be taken apart again, so that a test can say whose
// "From" and "Total Calls" a written entry shows.
#pragma once

#include <string>
#include <vector>

#include "tests/support/expected_bulletin.h"

namespace expect {

// Build letters of the banner.
inline constexpr char kMultiNode = 'M';
inline constexpr char kSingleNode = 'S';

std::string banner(char letter);
// The bulletin pair and the open failure, byte for byte.
using expected::ansi_bulletin;
using expected::entry_line;
using expected::open_failure;
using expected::plain_bulletin;
using expected::today;
std::string config_failure(const char* file_name);  // "QORBBS.CNF" ...
std::string out_file_error();
std::string fatal_message(int number);



// An old pair for a run to replace: the five heading lines and count entry
// lines "OLD CALLER k", and an old twin of its own.
std::string old_plain(int count);
std::string old_twin();
// The entry lines of old_plain that a new pair keeps (the first nine).
std::string old_kept(int count);

// The parts of a new pair. parse_new_pair succeeds only when plain and twin
// are exactly the pair that these parts give.
struct NewPair {
  std::string date;
  std::string from;
  long calls = 0;
  std::string kept;
};
bool parse_new_pair(const std::string& plain, const std::string& twin,
                    const std::string& caller, NewPair& pair);

// True when text begins with prefix.
bool starts_with(const std::string& text, const std::string& prefix);

}  // namespace expect
