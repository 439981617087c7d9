// What the programs print and write, byte for byte, as the end-to-end tests
// expect it: the bulletin pair (CR LF line ends as on disk) and the open
// failure message.
#pragma once

#include <string>

namespace expected {

// Today's date as MM/DD/YY, local time.
std::string today();

// One entry line as the bulletins hold it, with its leading blank and CR LF.
std::string entry_line(const std::string& name, const std::string& from,
                       long calls);
// Both files of a new pair, given the date, the entry line and the kept
// lines as they stand on disk.
std::string plain_bulletin(const std::string& date, const std::string& entry,
                           const std::string& kept);
std::string ansi_bulletin(const std::string& date, const std::string& entry,
                          const std::string& kept);

std::string open_failure(int error, int file);
// What a run prints when the pair cannot be written.
std::string out_file_error();

}  // namespace expected
