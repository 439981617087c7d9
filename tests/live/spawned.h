// Child processes of the live test: a program started with its standard
// output on a pipe, read to its end within a time limit. Safe to use from
// several threads at once (every pipe end is close-on-exec, so a child holds
// only its own).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace live {

class Spawned {
 public:
  // Starts program with args and TOBRAX_DRIVE_C=drive_c added to this
  // process's environment. Throws when it cannot be started.
  Spawned(const std::string& program, const std::vector<std::string>& args,
          const std::string& drive_c);
  ~Spawned();  // kills a child still running
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  // The next line of standard output (without its line feed); false at the
  // end of the output or when none came within the limit.
  bool read_line(std::string& line, std::chrono::milliseconds limit);
  void signal(int number);

  struct Ended {
    bool exited = false;     // by exit, not by a signal
    int status = -1;         // exit status, or the signal number
    bool timed_out = false;  // killed for running past the limit
    std::string out;         // standard output not read before
  };
  // Reads standard output to its end and waits for the child; a child still
  // running at the limit is killed.
  Ended finish(std::chrono::milliseconds limit);

 private:
  // Reads what is there within the limit; false at the end or at the limit.
  bool read_some(std::chrono::steady_clock::time_point until);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string pending_;
  bool at_end_ = false;
};

}  // namespace live
