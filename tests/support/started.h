// A program of this tree started on a BBS and not yet waited for (POSIX).
// Its standard input is a pipe that the test may write to or close; its
// standard output is collected.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_program.h"

namespace app_test {

class Started : public test_support::ChildProcess {
 public:
  // Starts program with args (without argv[0]) in working_dir, with the
  // settings of run_environment.
  Started(const std::string& program, const std::vector<std::string>& args,
          const std::string& drive_c, const std::string& working_dir,
          const std::vector<std::string>& extra_env = {})
      : ChildProcess(program, args, run_environment(drive_c, extra_env), working_dir,
                     {.input = true, .errors = false}) {}
  // Collects the rest of the output and waits for the program to end.
  RunResult wait() { return run_result(finish(kRunLimit)); }
};

}  // namespace app_test
