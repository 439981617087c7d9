/*
 * Runs this executable again as a child that acts as the program, optionally with one fault armed,
 * and collects how it ended. The parent calls set_self_path first; run_in_child then passes the
 * fault, engine and report path through the environment. In the child, be_the_program reads them
 * and hands control to tobrax_main, and report_at_exit writes the counts that take_report parses
 * in the parent.
 */
#include "tests/faults/child_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/program.h"
#include "tests/support/engine_variants.h"
#include "tests/support/run_limited.h"

namespace faults {

namespace {

constexpr std::chrono::seconds kChildTimeLimit{30};
constexpr char kFaultVariable[] = "TOBRAX_WALK_FAULT";    // "op k error"
constexpr char kReportVariable[] = "TOBRAX_WALK_REPORT";  // the report's path
constexpr char kEngineVariable[] = "TOBRAX_WALK_ENGINE";  // "shared" or "single"

std::string self_path;
// Kept at file scope because an atexit handler takes no arguments.
std::string report_path;

// The report the child writes while it exits: the calls of each kind of
// operation, then whether the armed fault happened.
void report_at_exit() {
  std::FILE* report = std::fopen(report_path.c_str(), "wb");
  if (report == nullptr) return;  // nothing to tell of: the test sees no report
  for (int op = 0; op < kOpKinds; ++op) {
    std::fprintf(report, "%ld ", host::fault_calls(static_cast<host::Op>(op)));
  }
  std::fprintf(report, "%d\n", host::fault_fired() ? 1 : 0);
  std::fclose(report);
}

void take_report(const std::string& path, ChildRun& run) {
  std::ifstream in(path, std::ios::binary);
  long fired = 0;
  for (long& calls : run.calls) in >> calls;
  in >> fired;
  // A missing or cut-off report leaves the stream failed, so one test after the last number covers
  // every read. Counts already read are then zeroed.
  run.reported = static_cast<bool>(in);
  run.fault_fired = run.reported && fired != 0;
  if (!run.reported) run.calls = {};
}

}  // namespace

void set_self_path(const std::string& path) { self_path = path; }

bool is_child() { return std::getenv(kReportVariable) != nullptr; }

// Call only when is_child() holds: the report path is taken from the environment without a null
// check.
[[noreturn]] void be_the_program(int argc, char** argv) {
  report_path = std::getenv(kReportVariable);
  host::fault_disarm();
  if (const char* fault = std::getenv(kFaultVariable)) {
    int op = 0;
    long k = 0;
    int error = 0;
    // All three numbers must parse, as in "2 5 28" for op 2, k 5, error 28; otherwise no fault is
    // armed.
    if (std::sscanf(fault, "%d %ld %d", &op, &k, &error) == 3) {
      host::fault_arm(static_cast<host::Op>(op), k, error);
    }
  }
  // Handlers run on a normal exit only, so a child killed by a signal leaves no report.
  std::atexit(report_at_exit);
  static char program_name[] = "TOBRAX";
  argv[0] = program_name;
  const char* engine = std::getenv(kEngineVariable);
  const bool shared = engine != nullptr && std::string(engine) == "shared";
  tobrax_main(argc, argv, shared ? EngineVariant::shared_access : EngineVariant::single_user);
  // _Exit skips the atexit handlers, so status 121 comes without a report.
  std::_Exit(121);  // tobrax_main never returns
}

ChildRun run_in_child(EngineVariant variant, const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::optional<Fault>& fault) {
  if (self_path.empty()) throw std::runtime_error("the walk does not know its own path");
  const std::string report = drive_c + ".report";
  // A report left by an earlier run would otherwise pass for this child's if it died before
  // writing one.
  std::filesystem::remove(report);
  std::vector<std::string> env{"TOBRAX_DRIVE_*", "TOBRAX_WALK_*",
                               "TOBRAX_DRIVE_C=" + drive_c,
                               std::string(kReportVariable) + "=" + report,
                               std::string(kEngineVariable) + "=" +
                                   test_support::variant_name(variant)};
  if (fault) {
    std::ostringstream armed;
    armed << static_cast<int>(fault->op) << ' ' << fault->k << ' ' << fault->error;
    env.push_back(std::string(kFaultVariable) + "=" + armed.str());
  }
  const test_support::LimitedRun child =
      test_support::run_limited(self_path, args, env, "", kChildTimeLimit);
  ChildRun run;
  run.out = child.out;
  run.exited = !child.timed_out && child.exit_status >= 0;
  // Holds the exit status or the signal number, so read it together with exited.
  run.status = run.exited ? child.exit_status : child.signal;
  take_report(report, run);
  std::filesystem::remove(report);
  return run;
}

}  // namespace faults
