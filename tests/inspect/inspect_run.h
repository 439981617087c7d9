// Runs the real tobrax-inspect on a user file set in a scratch directory, and
// what the tests compare around it: its JSON document, and the set's bytes
// and modification times, which no command may change.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/damage/run_limited.h"
#include "tools/fileset_writer.h"

namespace inspect_test {

using Json = nlohmann::json;

// tobrax-inspect with args, run in directory with TOBRAX_DRIVE_C standing for
// it, under a time limit.
damage::LimitedRun run_inspect(const std::vector<std::string>& args, const std::string& directory);

// The run's standard output as a JSON document; null when it is not one.
Json json_of(const damage::LimitedRun& run);

// Every byte and the modification time of base.DAT and base.IDX.
struct SetState {
  tools::Bytes dat;
  tools::Bytes idx;
  std::filesystem::file_time_type dat_time;
  std::filesystem::file_time_type idx_time;
  bool operator==(const SetState&) const = default;
};
SetState set_state(const std::string& base);

}  // namespace inspect_test
