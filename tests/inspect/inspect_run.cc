#include "tests/inspect/inspect_run.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace inspect_test {

namespace {

constexpr std::chrono::seconds kRunLimit{60};

tools::Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return tools::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

damage::LimitedRun run_inspect(const std::vector<std::string>& args, const std::string& directory) {
  return damage::run_limited(TOBRAX_INSPECT_PATH, args, {"TOBRAX_DRIVE_C=" + directory}, directory,
                             kRunLimit);
}

Json json_of(const damage::LimitedRun& run) {
  return Json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

SetState set_state(const std::string& base) {
  SetState s;
  s.dat = read_file(base + ".DAT");
  s.idx = read_file(base + ".IDX");
  std::error_code ignored;
  s.dat_time = std::filesystem::last_write_time(base + ".DAT", ignored);
  s.idx_time = std::filesystem::last_write_time(base + ".IDX", ignored);
  return s;
}

}  // namespace inspect_test
