#include "tests/inspect/inspect_run.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace inspect_test {

namespace {

constexpr std::chrono::seconds kRunLimit{20};

std::vector<std::string> with_drive(const std::string& drive_c, std::vector<std::string> env) {
  env.insert(env.begin(), "TOBRAX_DRIVE_C=" + drive_c);
  return env;
}

}  // namespace

damage::LimitedRun run_inspect(const std::vector<std::string>& args, const std::string& drive_c,
                               const std::vector<std::string>& env) {
  return damage::run_limited(INSPECT_PATH, args, with_drive(drive_c, env), drive_c, kRunLimit);
}

damage::LimitedRun run_program(const std::string& program, const std::string& drive_c,
                               const std::vector<std::string>& env) {
  return damage::run_limited(program, {"C:\\BBS\\NODE1", "C:\\BBS\\BLT10"},
                             with_drive(drive_c, env), drive_c, kRunLimit);
}

Json parsed(const damage::LimitedRun& run) {
  return Json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace inspect_test
