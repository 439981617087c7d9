// One whole run of the program (tobrax_main) in a child process, with an
// optional fault armed in the child's failure switch. The child is this
// test program itself, started again with the fault to arm in its
// environment (walk_main.cc sends it to be_the_program); the program ends
// it through host::exit_process, and an at-exit report hands the child's
// call counts per kind of host operation back through a file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/fault_injection.h"
#include "isam/engine_state.h"

namespace faults {

inline constexpr int kOpKinds = static_cast<int>(host::Op::count);

struct Fault {
  host::Op op = host::Op::open;
  long k = 1;     // the k-th call of op fails
  int error = 0;  // errno value; 0 for a short read or write
};

struct ChildRun {
  bool exited = false;  // ended by exit, not by a signal or the time limit
  int status = -1;      // exit status, or the signal number
  std::string out;      // everything written to standard output
  bool reported = false;  // the at-exit report arrived
  std::array<long, kOpKinds> calls{};
  bool fault_fired = false;
};

// Runs tobrax_main(args) over the engine variant's engine, with
// TOBRAX_DRIVE_C set to drive_c. A child still running after a generous
// time limit is killed (and so reported as not exited).
ChildRun run_in_child(EngineVariant variant, const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::optional<Fault>& fault);

// The test program's own path, for starting it again as a child.
void set_self_path(const std::string& path);

// True when this process was started by run_in_child.
bool is_child();

// Arms the fault of the environment and runs the program; never returns.
[[noreturn]] void be_the_program(int argc, char** argv);

}  // namespace faults
