// The bulletin lock and the links it follows: the lock file beside the file
// a bulletin path stands for, a lock that keeps a second taker out until it
// is let go, a bounded wait, and the failure switch on its calls. One
// process stands for two runs: each take opens the lock file anew, and the
// host keeps the locks of two opens apart as it keeps two processes apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/bulletin_lock.h"
#include "host/dos_path.h"
#include "host/fault_injection.h"
#include "host/file_io.h"
#include "host/link_target.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using host::BulletinLock;
using host::Op;
using test_support::dos;
using test_support::make_dir;
using test_support::names_in;
using test_support::read_bytes;
using test_support::write_bytes;

using Names = std::vector<std::string>;

void make_link(const std::string& text, const std::string& at) {
  ASSERT_EQ(symlink(text.c_str(), at.c_str()), 0) << at;
}

class BulletinLockTest : public ::testing::Test {
 protected:
  void SetUp() override { host::fault_disarm(); }
  void TearDown() override {
    host::bulletin_lock_release(first_);
    host::bulletin_lock_release(second_);
    host::fault_disarm();
  }

  int take(BulletinLock& lock, long wait_ms = 0) {
    return host::bulletin_lock_take(dos("BLT10").c_str(), wait_ms, lock);
  }

  ScratchDir dir_{"tobrax-host", 'T'};
  BulletinLock first_;
  BulletinLock second_;
};

TEST_F(BulletinLockTest, KeepsASecondTakerOutUntilLetGo) {
  write_bytes(dir_.host("BLT10"), "old\r\n");
  ASSERT_EQ(take(first_), 0);
  EXPECT_EQ(take(second_), host::kLockWaitExpired);
  EXPECT_EQ(second_.handle, -1);
  EXPECT_EQ(take(second_, 20), host::kLockWaitExpired);  // a bounded wait
  host::bulletin_lock_release(first_);
  EXPECT_EQ(take(second_), 0);
  // The lock file stays, empty, beside the bulletin; the bulletin is as it
  // was.
  EXPECT_EQ(names_in(dir_.path()), (Names{".BLT10.tobrax-lock", "BLT10"}));
  EXPECT_EQ(read_bytes(dir_.host(".BLT10.tobrax-lock")), "");
  EXPECT_EQ(read_bytes(dir_.host("BLT10")), "old\r\n");
}

TEST_F(BulletinLockTest, MissingBulletinStillHasItsLock) {
  ASSERT_EQ(take(first_), 0);
  EXPECT_EQ(names_in(dir_.path()), (Names{".BLT10.tobrax-lock"}));
  EXPECT_EQ(take(second_), host::kLockWaitExpired);
}

// Spelled in another case, the path names the same bulletin and its lock.
TEST_F(BulletinLockTest, CaseVariantOfThePathTakesTheSameLock) {
  write_bytes(dir_.host("BLT10"), "old\r\n");
  ASSERT_EQ(take(first_), 0);
  EXPECT_EQ(host::bulletin_lock_take(dos("blt10").c_str(), 0, second_),
            host::kLockWaitExpired);
}

// A linked bulletin is locked beside the file the link names: every run
// locks the same file, whichever name of the bulletin it was given.
TEST_F(BulletinLockTest, LinkedBulletinIsLockedBesideItsFile) {
  make_dir(dir_.host("www"));
  write_bytes(dir_.host("www/last.txt"), "old\r\n");
  make_link("www/last.txt", dir_.host("BLT10"));
  ASSERT_EQ(take(first_), 0);
  EXPECT_EQ(names_in(dir_.host("www")), (Names{".last.txt.tobrax-lock", "last.txt"}));
  EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "www"}));
  EXPECT_EQ(host::bulletin_lock_take(dos("www\\last.txt").c_str(), 0, second_),
            host::kLockWaitExpired);
}

TEST_F(BulletinLockTest, DanglingLinkIsLockedWhereItPoints) {
  make_dir(dir_.host("www"));
  make_link("www/last.txt", dir_.host("BLT10"));
  ASSERT_EQ(take(first_), 0);
  EXPECT_EQ(names_in(dir_.host("www")), (Names{".last.txt.tobrax-lock"}));
}

TEST_F(BulletinLockTest, LoopingLinkIsNoLock) {
  make_link("BLT10B", dir_.host("BLT10"));
  make_link("BLT10", dir_.host("BLT10B"));
  EXPECT_EQ(take(first_), host::kLinkLoop);
  EXPECT_EQ(first_.handle, -1);
  EXPECT_EQ(names_in(dir_.path()), (Names{"BLT10", "BLT10B"}));
}

TEST_F(BulletinLockTest, MissingDirectoryIsNoLock) {
  EXPECT_EQ(host::bulletin_lock_take(dos("NOWHERE\\BLT10").c_str(), 0, first_),
            host::kNoSuchFile);
}

TEST_F(BulletinLockTest, LetGoTwiceIsHarmless) {
  ASSERT_EQ(take(first_), 0);
  host::bulletin_lock_release(first_);
  host::bulletin_lock_release(first_);
  EXPECT_EQ(first_.handle, -1);
  EXPECT_EQ(take(second_), 0);
}

// The failure switch: the lock file's open counts as an open, each try for
// the lock as a lock; a failed call leaves no lock behind.
TEST_F(BulletinLockTest, FailedCallsTakeNoLock) {
  struct Case {
    Op op;
    int error;
  };
  for (const Case c : {Case{Op::open, EIO}, Case{Op::lock, ENOLCK}}) {
    SCOPED_TRACE(static_cast<int>(c.op));
    host::fault_arm(c.op, 1, c.error);
    EXPECT_EQ(take(first_), c.error);
    EXPECT_TRUE(host::fault_fired());
    EXPECT_EQ(first_.handle, -1);
    host::fault_disarm();
    ASSERT_EQ(take(second_), 0);
    host::bulletin_lock_release(second_);
  }
  host::fault_disarm();
  ASSERT_EQ(take(first_), 0);
  EXPECT_EQ(host::fault_calls(Op::open), 1);
  EXPECT_EQ(host::fault_calls(Op::lock), 1);
}

// A directory that refuses new files (access denied, a read-only file
// system) refuses the new bulletins too: a run there can only read the old
// pair, and goes on without a lock. A lock file that is there but cannot be
// opened is a lock that cannot be had.
TEST_F(BulletinLockTest, DirectoryThatRefusesNewFilesNeedsNoLock) {
  host::fault_arm(Op::open, 1, EACCES);
  EXPECT_EQ(take(first_), 0);
  EXPECT_TRUE(host::fault_fired());
  EXPECT_EQ(first_.handle, -1);
  EXPECT_EQ(names_in(dir_.path()), Names{});

  host::fault_disarm();
  ASSERT_EQ(take(second_), 0);  // makes the lock file
  host::bulletin_lock_release(second_);
  host::fault_arm(Op::open, 1, EACCES);
  EXPECT_EQ(take(first_), EACCES);
  EXPECT_EQ(first_.handle, -1);
}

// ---------------------------------------------------------------------------
// The configured bound.

struct WaitCase {
  const char* label;
  std::optional<std::string> setting;
  long ms;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.label; }

const WaitCase kWaitCases[] = {
    {"Unset", std::nullopt, host::kLockWaitDefaultMs},
    {"WholeSeconds", "5", 5000},
    {"Zero", "0", 0},
    {"Decimals", "0.25", 250},
    {"DecimalsPastMilliseconds", "1.0009", 1000},
    {"TrailingPoint", "2.", 2000},
    {"LongerThanADay", "99999999999999999999", 86400000},
    {"Empty", "", host::kLockWaitDefaultMs},
    {"Negative", "-1", host::kLockWaitDefaultMs},
    {"Words", "ten", host::kLockWaitDefaultMs},
    {"TrailingText", "3s", host::kLockWaitDefaultMs},
};

class LockWaitTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  void TearDown() override { unsetenv("TOBRAX_LOCK_WAIT"); }
};

TEST_P(LockWaitTest, ReadsTheSettingInSeconds) {
  const WaitCase& c = GetParam();
  if (c.setting) {
    setenv("TOBRAX_LOCK_WAIT", c.setting->c_str(), 1);
  } else {
    unsetenv("TOBRAX_LOCK_WAIT");
  }
  EXPECT_EQ(host::bulletin_lock_wait_ms(), c.ms);
}

INSTANTIATE_TEST_SUITE_P(Settings, LockWaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// ---------------------------------------------------------------------------
// Following links.

class FollowLinksTest : public ::testing::Test {
 protected:
  // The host path the link chain from name ends at, or the error.
  std::string followed(const std::string& name, int* error) {
    std::string path = dir_.host(name);
    std::vector<char> buffer(host::kHostPathSize);
    path.copy(buffer.data(), path.size());
    *error = host::follow_links(buffer.data(), buffer.size());
    return buffer.data();
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

TEST_F(FollowLinksTest, RelativeAndAbsoluteLinksEndAtTheirFile) {
  make_dir(dir_.host("a"));
  make_dir(dir_.host("b"));
  write_bytes(dir_.host("b/file"), "x");
  make_link(dir_.host("b/file"), dir_.host("a/abs"));  // absolute
  make_link("abs", dir_.host("a/rel"));                 // beside itself
  make_link("a/rel", dir_.host("top"));                 // down a directory
  int error = -1;
  EXPECT_EQ(followed("top", &error), dir_.host("b/file"));
  EXPECT_EQ(error, 0);
}

TEST_F(FollowLinksTest, PathsThatAreNoLinksStay) {
  write_bytes(dir_.host("file"), "x");
  int error = -1;
  EXPECT_EQ(followed("file", &error), dir_.host("file"));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(followed("missing", &error), dir_.host("missing"));
  EXPECT_EQ(error, 0);
}

TEST_F(FollowLinksTest, ChainsEndAtTheHostsLimit) {
  // link0 -> link1 -> ... -> link<n> -> file
  auto chain = [&](const std::string& tag, int links) {
    write_bytes(dir_.host(tag + "file"), "x");
    for (int i = 0; i < links; ++i) {
      const std::string next =
          i + 1 == links ? tag + "file" : tag + std::to_string(i + 1);
      make_link(next, dir_.host(tag + std::to_string(i)));
    }
  };
  chain("ok", host::kMaxLinks);
  chain("long", host::kMaxLinks + 1);
  int error = -1;
  EXPECT_EQ(followed("ok0", &error), dir_.host("okfile"));
  EXPECT_EQ(error, 0);
  followed("long0", &error);
  EXPECT_EQ(error, host::kLinkLoop);
  make_link("self", dir_.host("self"));
  followed("self", &error);
  EXPECT_EQ(error, host::kLinkLoop);
}

}  // namespace
