// Running a program of this tree on Windows, through the test-support child
// processes. A program steered while it runs (Started) is POSIX only.
#include <chrono>

#include "tests/app/run_program.h"
#include "tests/support/run_limited.h"

namespace app_test {

namespace {

// Far beyond any run of the programs; only a hang comes near it.
constexpr std::chrono::seconds kTimeLimit{120};

}  // namespace

RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir,
                      const std::vector<std::string>& extra_env) {
  std::vector<std::string> env{"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + drive_c};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  const test_support::LimitedRun run =
      test_support::run_limited(program, args, env, working_dir, kTimeLimit);
  RunResult result;
  result.out = run.out;
  if (run.exit_status >= 0) result.status = run.exit_status;
  return result;
}

}  // namespace app_test
