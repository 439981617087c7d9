/*
 * Adds the drive C mapping to a run_limited call and folds its outcome into one status number, as
 * a shell does. Standard error and the timed_out flag are not passed on.
 */
#include "tests/support/run_program.h"

namespace app_test {

RunResult run_result(const test_support::LimitedRun& run) {
  RunResult result;
  result.out = run.out;
  if (run.exit_status >= 0) {
    result.status = run.exit_status;
  } else if (run.signal != 0) {
    // A child killed by signal 9 gives 137. With neither an exit status nor a signal, status stays
    // -1.
    result.status = 128 + run.signal;
  }
  return result;
}

std::vector<std::string> run_environment(const std::string& drive_c,
                                         const std::vector<std::string>& extra_env) {
  // The "*" entry strips inherited drive mappings, so the test machine's own drives cannot leak
  // into a run.
  std::vector<std::string> env{"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + drive_c};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return env;
}

RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir,
                      const std::vector<std::string>& extra_env) {
  return run_result(test_support::run_limited(program, args,
                                              run_environment(drive_c, extra_env),
                                              working_dir, kRunLimit));
}

}  // namespace app_test
