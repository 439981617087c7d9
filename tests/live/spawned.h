// Child processes of the live test: a program started with its standard
// output on a pipe, read line by line or to its end within a time limit
// (tests/support/child_process.h). Safe to use from several threads at once.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace live {

class Spawned : public test_support::ChildProcess {
 public:
  // Starts program with args and TOBRAX_DRIVE_C=drive_c in place of this
  // process's drive mappings. Throws when it cannot be started.
  Spawned(const std::string& program, const std::vector<std::string>& args,
          const std::string& drive_c)
      : ChildProcess(program, args, {"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + drive_c}, "", {}) {}

  struct Ended {
    bool exited = false;     // by exit, not by a signal
    int status = -1;         // exit status, or the signal number
    bool timed_out = false;  // killed for running past the limit
    std::string out;         // standard output not read before
  };
  // Reads standard output to its end and waits for the child; a child still
  // running at the limit is killed.
  Ended finish(std::chrono::milliseconds limit) {
    test_support::LimitedRun run = ChildProcess::finish(limit);
    const bool exited = run.exit_status >= 0;
    return Ended{exited, exited ? run.exit_status : run.signal, run.timed_out, std::move(run.out)};
  }
};

}  // namespace live
