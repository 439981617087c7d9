// The tobrax-inspect harness without libFuzzer, in the regular suite: the
// inputs kept under tests/fuzz/regressions/inspect and every seed of the
// open-and-retrieve corpus must pass the harness's checks; the sound seeds
// must be found sound (and the damaged ones never crash the commands).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/fuzz/inspect_body.h"
#include "tests/fuzz/scratch_files.h"
#include "tests/fuzz/seed_corpus.h"

namespace fuzz {
namespace {

TEST(FuzzInspect, KeptInputsPassTheHarnessChecks) {
  const std::filesystem::path dir = std::filesystem::path(FUZZ_REGRESSIONS_DIR) / "inspect";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
  long replayed = 0;
  for (const std::string& file : input_files_in(dir.string())) {
    const Bytes input = read_bytes(file);
    EXPECT_EQ(inspect_set(input.data(), input.size()).problem, "") << file;
    ++replayed;
  }
  if (replayed == 0 && !HasFailure()) GTEST_SKIP() << "no fuzzing input is kept yet";
}

TEST(FuzzInspect, RetrieveSeedsPassTheHarnessChecks) {
  const std::string sets = scratch_dir() + "/sets";
  make_directory(sets);
  for (const Seed& seed : retrieve_seeds(sets)) {
    SCOPED_TRACE(seed.name);
    const InspectOutcome out = inspect_set(seed.input.data(), seed.input.size());
    EXPECT_EQ(out.problem, "");
    if (seed.expect != Expectation::any) {
      EXPECT_NE(out.check, 2) << "a set the engine opens is not opened";
    }
  }
}

}  // namespace
}  // namespace fuzz
