/*
 * Starts the inspector or a program as a child process with the given directory as both its
 * working directory and its drive C, under one shared time limit. Its other helpers turn output
 * and files into values that tests compare. A test takes one SetState before a run and another
 * after it, and their equality shows that the run left the set alone.
 */
#include "tests/inspect/inspect_run.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include "tests/support/file_bytes.h"

namespace inspect_test {

namespace {

constexpr std::chrono::seconds kRunLimit{60};

tools::Bytes read_file(const std::string& path) {
  return test_support::read_bytes_or<tools::Bytes>(path, {});
}

std::vector<std::string> with_drive(const std::string& directory, std::vector<std::string> env) {
  env.insert(env.begin(), "TOBRAX_DRIVE_C=" + directory);
  return env;
}

}  // namespace

test_support::LimitedRun run_inspect(const std::vector<std::string>& args, const std::string& directory,
                               const std::vector<std::string>& env) {
  return test_support::run_limited(TOBRAX_INSPECT_PATH, args, with_drive(directory, env), directory,
                             kRunLimit);
}

test_support::LimitedRun run_program(const std::string& program, const std::string& directory,
                               const std::vector<std::string>& env) {
  return test_support::run_limited(program, {"C:\\BBS\\NODE1", "C:\\BBS\\BLT10"},
                             with_drive(directory, env), directory, kRunLimit);
}

Json json_of(const test_support::LimitedRun& run) {
  return Json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

SetState set_state(const std::string& base) {
  SetState s;
  s.dat = read_file(base + ".DAT");
  s.idx = read_file(base + ".IDX");
  // On failure last_write_time fills this code and returns a fixed minimum time instead of
  // throwing, so two snapshots of a missing file still compare equal.
  std::error_code ignored;
  s.dat_time = std::filesystem::last_write_time(base + ".DAT", ignored);
  s.idx_time = std::filesystem::last_write_time(base + ".IDX", ignored);
  return s;
}

std::string read_bytes(const std::string& path) {
  return test_support::read_bytes_or<std::string>(path, "<missing>");
}

}  // namespace inspect_test
