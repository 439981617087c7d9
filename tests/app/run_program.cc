#include "tests/app/run_program.h"

#include <chrono>

#include "tests/support/run_limited.h"

namespace app_test {

namespace {

// Far beyond any run of the programs; only a hang comes near it.
constexpr std::chrono::seconds kTimeLimit{120};

}  // namespace

RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir) {
  const test_support::LimitedRun run = test_support::run_limited(
      program, args, {"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + drive_c}, working_dir, kTimeLimit);
  RunResult result;
  result.out = run.out;
  if (run.exit_status >= 0) result.status = run.exit_status;
  if (run.signal != 0) result.status = 128 + run.signal;
  return result;
}

}  // namespace app_test
