// The harness bodies without libFuzzer, in the regular suite of both
// engines: every input kept under tests/fuzz/regressions (each one made a
// harness fail once) must now pass the harness's checks, and the seed
// corpora must pass them too, the sound sets giving exactly the result they
// promise, so that the fuzzers start from inputs that reach the record read.
// While no input is kept the replay reports itself skipped, never passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "isam/engine_state.h"
#include "tests/fuzz/generator_input_body.h"
#include "tests/fuzz/open_retrieve_body.h"
#include "tests/fuzz/scratch_files.h"
#include "tests/fuzz/seed_corpus.h"
#include "tests/support/engine_variants.h"

namespace fuzz {
namespace {

const char* const kHarnesses[] = {"open_retrieve", "generator_input"};

// The inputs kept for one harness, sorted; a missing directory is a test
// fault, not an empty list.
std::vector<std::string> kept_inputs(const std::string& harness) {
  const std::filesystem::path dir = std::filesystem::path(FUZZ_REGRESSIONS_DIR) / harness;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
  return input_files_in(dir.string());
}

// The harness bodies over the test's engine variant.
class FuzzReplay : public test_support::VariantFixture {
 protected:
  std::string replay(const std::string& harness, const Bytes& input) const {
    if (harness == "open_retrieve") {
      return open_and_retrieve(variant(), input.data(), input.size()).problem;
    }
    return read_configs_and_bulletin(input.data(), input.size()).problem;
  }
};

class FuzzRegressions : public test_support::VariantOf<FuzzReplay> {};
class FuzzSeeds : public test_support::VariantOf<FuzzReplay> {};

TEST_P(FuzzRegressions, KeptInputsPassTheHarnessChecks) {
  long replayed = 0;
  for (const std::string harness : kHarnesses) {
    for (const std::string& file : kept_inputs(harness)) {
      EXPECT_EQ(replay(harness, read_bytes(file)), "") << file;
      ++replayed;
    }
  }
  if (replayed == 0 && !HasFailure()) GTEST_SKIP() << "no fuzzing input is kept yet";
}

TEST_P(FuzzSeeds, RetrieveSeedsGiveTheirResult) {
  const std::string sets = scratch_dir() + "/sets";
  make_directory(sets);
  for (const Seed& seed : retrieve_seeds(sets)) {
    SCOPED_TRACE(seed.name);
    const RetrieveOutcome out = open_and_retrieve(variant(), seed.input.data(), seed.input.size());
    EXPECT_EQ(out.problem, "");
    if (seed.expect == Expectation::any) continue;
    EXPECT_EQ(out.open, 0);
    if (seed.expect != Expectation::fatal) {
      EXPECT_EQ(out.fatal, 0);
    }
    switch (seed.expect) {
      case Expectation::found:
        ASSERT_EQ(out.retrieve, 0);
        ASSERT_EQ(seed.record.size(), 414u);
        EXPECT_TRUE(std::equal(seed.record.begin(), seed.record.end(), last_record()))
            << "another record was delivered";
        break;
      case Expectation::deleted: EXPECT_EQ(out.retrieve, shared_access() ? 160 : 114); break;
      case Expectation::failed: EXPECT_EQ(out.retrieve, seed.code); break;
      case Expectation::fatal: EXPECT_EQ(out.fatal, seed.code); break;
      case Expectation::any: break;
    }
  }
}

// The generator's input path holds no engine code: its seeds run once.
TEST(FuzzGeneratorSeeds, PassTheHarnessChecks) {
  for (const Seed& seed : generator_seeds()) {
    const GeneratorOutcome out = read_configs_and_bulletin(seed.input.data(), seed.input.size());
    EXPECT_EQ(out.problem, "") << seed.name;
  }
}

TOBRAX_ENGINE_TESTS(FuzzRegressions);
TOBRAX_ENGINE_TESTS(FuzzSeeds);

}  // namespace
}  // namespace fuzz
