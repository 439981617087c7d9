// Runs a program of this tree as a child process and collects what it
// prints on standard output and its exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace app_test {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;  // everything written to standard output
};

// A program started and not yet waited for. Its standard input is a pipe
// that the test may write to or close; its standard output is collected.
class Started {
 public:
  // Starts program with args (argv[0] is the program path) in working_dir,
  // with TOBRAX_DRIVE_C set to drive_c and the settings in extra_env
  // ("NAME=value") on top of the test's own environment.
  Started(const std::string& program, const std::vector<std::string>& args,
          const std::string& drive_c, const std::string& working_dir,
          const std::vector<std::string>& extra_env = {});
  ~Started();  // kills a program not yet waited for
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  pid_t pid() const { return pid_; }
  int in_fd() const { return in_fd_; }    // -1 once closed
  int out_fd() const { return out_fd_; }  // -1 once collected
  void close_input();
  // Collects the rest of the output and waits for the program to end.
  RunResult wait();

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string out_;
};

// Starts the program and waits for it.
RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir,
                      const std::vector<std::string>& extra_env = {});

}  // namespace app_test
