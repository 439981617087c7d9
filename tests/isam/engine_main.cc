// The engine tests' main. Where the operating system enforces the DOS
// sharing modes (Windows), the shared-access engine opens a file without
// the `shared` bit denying every other open, so the tests that change or
// read such a file behind the engine's back while it is open cannot run
// there: Windows refuses their open, as DOS with SHARE does. They are left
// out and reported as skipped; the refusal itself is tested in tests/host.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "isam/engine_state.h"
#include "tests/support/os_env.h"

namespace {

// Tests that open a file of a set beside the engine, which holds it with
// deny read and write (or deny write) in the shared-access build.
constexpr const char* kBesideAnExclusiveOpen[] = {
    "Cases/LayerAccess.ModeBitsChooseTheAccess/NoBits",
    "Cases/LayerAccess.ModeBitsChooseTheAccess/Permanent",
    "HeaderTest.BlockIsWrittenFromTheImagesOneHeaderEach",
    "HeaderTest.BlockWriteStopsAtTheFirstFailure",
    "HeaderTest.ModeWriteKeepsWhatAnotherProgramChanged",
    "Reread.*",
    "Cases/ModeAtOpen.WritesExactlyTheModeChange/index_permanent",
    "Cases/ModeAtOpen.WritesExactlyTheModeChange/variable_gets_0x04",
    "Cases/ModeAtOpen.WritesExactlyTheModeChange/variable_already_0x36",
    "Cases/RereadShape.*",
    "CloseIndex.ReleasesItsBuffersAndWritesNothing",
    "CloseIndex.ChangedBufferWithFlagClearIsFatal",
    "CloseIndex.FailedNodeWriteLeavesTheFileOpen",
    "Modes/CloseWithFlag.WritesTheNodeThenTheHeaders/Permanent",
    "PoolTest.FailedReadLeavesNoImageToHit",
    "PoolTest.NodeSizeBelowTheHeaderLeavesTheRestZero",
    "Modes/PoolModes.ThirteenthNodeReusesTheFirstSlot/Permanent",
    "Modes/PoolModes.WriteBackPutsTheImageAndHeaderCopyOnDisk/Permanent",
    "Modes/PoolModes.ChangedVictimIsWrittenBackBeforeReuse/Permanent",
    "Cases/ReadShape.*",
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listed all the same, so that each shows as skipped where it cannot run.
  if (kSharedAccessBuild && test_support::sharing_enforced() && !GTEST_FLAG_GET(list_tests)) {
    std::string left_out;
    for (const char* pattern : kBesideAnExclusiveOpen) {
      left_out += left_out.empty() ? "" : ":";
      left_out += pattern;
    }
    std::string filter = GTEST_FLAG_GET(filter);
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    GTEST_FLAG_SET(filter, filter + left_out);
  }
  const int status = RUN_ALL_TESTS();
  if (testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
    std::printf("[  SKIPPED ] opened beside an exclusive open, which this system refuses\n");
  }
  return status;
}
