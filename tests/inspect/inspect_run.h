// Runs the real tobrax-inspect (and the programs) as child processes for the
// tests of its commands, with drive C mapped to a test's directory.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/damage/run_limited.h"

namespace inspect_test {

using Json = nlohmann::ordered_json;

// tobrax-inspect with args; env entries ("NAME=value") on top of the test's
// environment, TOBRAX_DRIVE_C=drive_c first.
damage::LimitedRun run_inspect(const std::vector<std::string>& args, const std::string& drive_c,
                               const std::vector<std::string>& env = {});
damage::LimitedRun run_program(const std::string& program, const std::string& drive_c,
                               const std::vector<std::string>& env = {});

// The JSON document a run printed; a null document when it is not one.
Json parsed(const damage::LimitedRun& run);

std::string read_bytes(const std::string& path);

}  // namespace inspect_test
