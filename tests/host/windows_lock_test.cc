// The bulletin lock on Windows: LockFileEx keeps a second taker out until
// the first lets go, under any spelling of the bulletin's name, and the
// failure switch reaches its calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bulletin_lock.h"
#include "host/fault_injection.h"
#include "host/file_io.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using host::BulletinLock;
using test_support::dos;
using test_support::names_in;
using test_support::write_bytes;

class WindowsLockTest : public ::testing::Test {
 protected:
  void SetUp() override { host::fault_disarm(); }
  void TearDown() override {
    host::bulletin_lock_release(first_);
    host::bulletin_lock_release(second_);
    host::fault_disarm();
  }
  int take(const char* name, BulletinLock& lock, long wait_ms = 0) {
    return host::bulletin_lock_take(dos(name).c_str(), wait_ms, lock);
  }

  ScratchDir dir_{"tobrax-host", 'T'};
  BulletinLock first_;
  BulletinLock second_;
};

TEST_F(WindowsLockTest, KeepsASecondTakerOutUntilLetGo) {
  write_bytes(dir_.host("BLT10"), "old\r\n");
  ASSERT_EQ(take("BLT10", first_), 0);
  EXPECT_EQ(take("blt10", second_), host::kLockWaitExpired);  // any spelling
  EXPECT_EQ(take("BLT10", second_, 20), host::kLockWaitExpired);
  EXPECT_EQ(second_.handle, -1);
  host::bulletin_lock_release(first_);
  host::bulletin_lock_release(first_);  // twice is harmless
  EXPECT_EQ(take("BLT10", second_), 0);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{".BLT10.tobrax-lock", "BLT10"}));
}

TEST_F(WindowsLockTest, FailedCallsTakeNoLock) {
  host::fault_arm(host::Op::open, 1, 5);
  EXPECT_EQ(take("BLT10", first_), 5);
  host::fault_arm(host::Op::lock, 1, 5);
  EXPECT_EQ(take("BLT10", first_), 5);
  EXPECT_EQ(first_.handle, -1);
  host::fault_disarm();
  EXPECT_EQ(take("BLT10", second_), 0);
  EXPECT_EQ(take("MISSING\\BLT10", first_), host::kNoSuchFile);
}

}  // namespace
