// Runs the real tobrax-inspect (and the programs) in a scratch directory
// that stands for drive C, and what the tests compare around it: its JSON
// document, and the set's bytes and modification times, which no command may
// change.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/run_limited.h"
#include "tools/fileset_writer.h"

namespace inspect_test {

using Json = nlohmann::json;

// tobrax-inspect with args, run in directory with TOBRAX_DRIVE_C standing for
// it, under a time limit; env entries ("NAME=value") on top.
test_support::LimitedRun run_inspect(const std::vector<std::string>& args, const std::string& directory,
                               const std::vector<std::string>& env = {});
// A program (TOBRAXM, TOBRAXS) on node C:\BBS\NODE1 and bulletin
// C:\BBS\BLT10, the same way.
test_support::LimitedRun run_program(const std::string& program, const std::string& directory,
                               const std::vector<std::string>& env = {});

// The run's standard output as a JSON document; null when it is not one.
Json json_of(const test_support::LimitedRun& run);

// Every byte and the modification time of base.DAT and base.IDX.
struct SetState {
  tools::Bytes dat;
  tools::Bytes idx;
  std::filesystem::file_time_type dat_time;
  std::filesystem::file_time_type idx_time;
  bool operator==(const SetState&) const = default;
};
SetState set_state(const std::string& base);

// A whole file's bytes as text; "<missing>" when it cannot be read.
std::string read_bytes(const std::string& path);

}  // namespace inspect_test
