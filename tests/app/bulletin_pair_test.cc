// Replacing the bulletin pair when the disk fails at any step: the old pair
// survives whole, or the new pair is in place whole; never one of each, and
// no new file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/bulletin.h"
#include "host/fault_injection.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  return test_support::read_bytes_or<std::string>(path.string(), "");
}

void put(const fs::path& path, const std::string& bytes) {
  test_support::write_bytes(path.string(), bytes);
}

struct FaultCase {
  const char* label;
  host::Op op;
  int error;  // for read and write, 0 is a short transfer
};

// Each test gets its own scratch directory, so the directory listing holds only what that test put
// there.
class BulletinPairFaultTest : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override { dir_ = test_support::make_scratch_dir("tobrax-pair"); }
  // Disarms first, so a fault still armed when a test ends early cannot hit the clean-up.
  void TearDown() override {
    host::fault_disarm();
    test_support::remove_scratch_dir(dir_.string());
  }
  // Sorted because directory iteration has no set order and the result is compared with a fixed
  // list.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& e : fs::directory_iterator(dir_)) {
      result.push_back(e.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }
  fs::path dir_;
};

TEST_P(BulletinPairFaultTest, OldPairOrNewPairNeverAMix) {
  const FaultCase& c = GetParam();
  const std::string plain_path = (dir_ / "BLT10").string();
  const std::string twin_path = (dir_ / "BLT10G").string();
  // The new texts end their lines with a bare line feed; the checks below expect CR LF on disk, so
  // "new plain" is compared over 9 + 2 = 11 characters.
  const std::string new_plain = "new plain\n" + std::string(3000, 'p') + "\n";
  const std::string new_twin = "new twin\n" + std::string(3000, 't') + "\n";
  bool fired_at_all = false;
  // k selects which call of the kind fails. If a run made two such calls, k = 1 and 2 would fire,
  // and k = 3 would run undisturbed and end the loop.
  for (long k = 1; k <= 12; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    // Both old files are put back each round, before arming, so an earlier success cannot pass for
    // this round's result.
    put(dir_ / "BLT10", "old plain\r\n");
    put(dir_ / "BLT10G", "old twin\r\n");
    host::fault_arm(c.op, k, c.error);
    int result = tobrax::write_bulletin_pair(plain_path, new_plain, twin_path,
                                             new_twin);
    bool fired = host::fault_fired();
    host::fault_disarm();
    fired_at_all = fired_at_all || fired;
    std::string plain = slurp(dir_ / "BLT10");
    std::string twin = slurp(dir_ / "BLT10G");
    // Success is accepted even if the fault fired, but failure only if it did.
    if (result == 0) {
      EXPECT_EQ(plain.substr(0, 11), "new plain\r\n");
      EXPECT_EQ(twin.substr(0, 10), "new twin\r\n");
    } else {
      EXPECT_TRUE(fired);
      EXPECT_EQ(plain, "old plain\r\n");
      EXPECT_EQ(twin, "old twin\r\n");
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"BLT10", "BLT10G"}));
    if (!fired) {
      break;  // past the last call of this kind
    }
  }
  // Without this, an operation that is never called would pass at k = 1 with nothing tested.
  EXPECT_TRUE(fired_at_all);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BulletinPairFaultTest,
    testing::Values(FaultCase{"CreateRefused", host::Op::open, 24},
                    FaultCase{"DiskFull", host::Op::write, 28},
                    FaultCase{"ShortWrite", host::Op::write, 0},
                    FaultCase{"SyncFails", host::Op::sync, 5},
                    FaultCase{"CloseFails", host::Op::close, 5},
                    FaultCase{"RenameFails", host::Op::rename, 5}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

}  // namespace
