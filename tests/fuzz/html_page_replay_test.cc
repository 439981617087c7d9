// The web page harness's body without libFuzzer, in the regular
// suite: its seeds, and any input kept under tests/fuzz/regressions/
// html_page because it once made the harness fail, pass its checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fuzz/html_page_body.h"
#include "tests/fuzz/scratch_files.h"

namespace fuzz {
namespace {

TEST(HtmlPageHarness, SeedsAndKeptInputsPassItsChecks) {
  ASSERT_FALSE(input_files_in(HTML_PAGE_SEEDS_DIR).empty());
  for (const std::string& file :
       seeds_and_kept_inputs(HTML_PAGE_SEEDS_DIR, FUZZ_REGRESSIONS_DIR "/html_page")) {
    const std::vector<uint8_t> input = read_bytes(file);
    EXPECT_EQ(render_page_from(input.data(), input.size()), "") << file;
  }
}

}  // namespace
}  // namespace fuzz
