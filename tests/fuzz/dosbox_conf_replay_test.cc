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
  ASSERT_FALSE(input_files_in(DOSBOX_CONF_SEEDS_DIR).empty());
  for (const std::string& file :
       seeds_and_kept_inputs(DOSBOX_CONF_SEEDS_DIR, FUZZ_REGRESSIONS_DIR "/dosbox_conf")) {
    const std::vector<uint8_t> input = read_bytes(file);
    EXPECT_EQ(map_drives_from(input.data(), input.size()), "") << file;
  }
}

}  // namespace
}  // namespace fuzz
