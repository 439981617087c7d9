// Runs a program as a child process under a time limit: what it prints on
// standard output and standard error, and how it ended. A child still running
// when the limit passes is killed, so a hang shows up as timed_out instead of
// stopping the suite.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

struct LimitedRun {
  bool timed_out = false;
  int exit_status = -1;  // -1 when the child did not exit normally
  int signal = 0;        // the signal that ended it, else 0 (always 0 on Windows)
  std::string out;
  std::string err;
};

// argv[0] is program; env entries ("NAME=value") are added to the test's own
// environment, replacing variables of the same name, and an entry "PREFIX*"
// leaves out every variable of the test's own whose name starts with PREFIX.
// A working_dir of "" is the test's own. Throws when the program cannot be
// started. (POSIX: child_process_posix.cc, one start and one finish of a
// ChildProcess; Windows: run_limited_windows.cc.)
LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& working_dir,
                       std::chrono::milliseconds limit);

}  // namespace test_support
