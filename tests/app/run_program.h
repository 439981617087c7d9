// Runs a program of this tree as a child process and collects what it
// prints on standard output and its exit status.
#pragma once

#include <string>
#include <vector>

namespace app_test {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;  // everything written to standard output
};

// Runs program with args (argv[0] is the program path) in working_dir, with
// TOBRAX_DRIVE_C set to drive_c on top of the test's own environment.
RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir);

}  // namespace app_test
