// The DOSBox configuration harness's body without libFuzzer, in the regular
// suite: its seeds, and any input kept under tests/fuzz/regressions/
// dosbox_conf because it once made the harness fail, pass its checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fuzz/dosbox_conf_body.h"
#include "tests/fuzz/scratch_files.h"

namespace fuzz {
namespace {

TEST(DosboxConfHarness, SeedsAndKeptInputsPassItsChecks) {
  std::vector<std::string> inputs = input_files_in(DOSBOX_CONF_SEEDS_DIR);
  ASSERT_FALSE(inputs.empty());
  for (const std::string& kept : input_files_in(FUZZ_REGRESSIONS_DIR "/dosbox_conf")) {
    inputs.push_back(kept);
  }
  for (const std::string& file : inputs) {
    const std::vector<uint8_t> input = read_bytes(file);
    EXPECT_EQ(map_drives_from(input.data(), input.size()), "") << file;
  }
}

}  // namespace
}  // namespace fuzz
