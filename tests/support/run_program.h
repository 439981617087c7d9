// Runs a program of this tree as a child process on a BBS whose drive C is
// a folder of the test's, and collects what it prints on standard output
// and its exit status. A program started and steered while it runs is
// started.h's (POSIX).
#pragma once

#include <string>
#include <vector>

#include <chrono>

#include "tests/support/run_limited.h"

namespace app_test {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;  // everything written to standard output
};

// Far beyond any run of the programs; only a hang comes near it.
inline constexpr std::chrono::seconds kRunLimit{120};

RunResult run_result(const test_support::LimitedRun& run);

// The settings of a run: the test's environment without its drive
// mappings, then TOBRAX_DRIVE_C=drive_c and extra_env ("NAME=value").
std::vector<std::string> run_environment(const std::string& drive_c,
                                         const std::vector<std::string>& extra_env);

// Starts the program (args without argv[0]) in working_dir and waits for it.
RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir,
                      const std::vector<std::string>& extra_env = {});

}  // namespace app_test
