// A program of this tree started as a child process and steered while it
// runs (POSIX): its standard output on a pipe the test reads line by line or
// collects at the end, its standard input a pipe the test may write to or
// close, its standard error collected too or left as the test's own. The
// run under a time limit (run_limited.h) is one start and one finish.
// Every pipe end is close-on-exec, so a child holds only its own: children
// may be started from several threads at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/run_limited.h"

namespace test_support {

class ChildProcess {
 public:
  struct Pipes {
    bool input = false;   // standard input a pipe (else the test's own)
    bool errors = false;  // standard error collected (else the test's own)
  };

  // argv[0] is program; env and working_dir as run_limited's. Throws when
  // the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& working_dir,
               Pipes pipes);
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The reading end of standard output (non-blocking); -1 once collected.
  int out_fd() const { return out_fd_; }
  void close_input();
  // The next line of standard output (without its line feed); false at the
  // end of the output or when none came within the limit.
  bool read_line(std::string& line, std::chrono::milliseconds limit);
  void signal(int number);
  // Collects the rest of the output (what read_line has not taken) and waits
  // for the child; a child still running at the limit is killed.
  LimitedRun finish(std::chrono::milliseconds limit);

 private:
  // Reads what the pipes hold within the deadline; false once both have
  // ended or the deadline has passed.
  bool read_some(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace test_support
