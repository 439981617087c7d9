// The failure switch: counting, the k-th call failing the way a disk does,
// and switching off.
#include "host/fault_injection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "host/file_io.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/os_env.h"

namespace {

using host::Op;
using test_support::dos;
using test_support::read_bytes;
using test_support::write_bytes;

// The failure switch belongs to the whole process, not to a handle, so it is disarmed both before
// and after each test. A fault left armed would otherwise strike in whichever test ran next.
class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::fault_disarm();
    // Each digit equals its own offset, so the bytes a read returns also tell where it started.
    write_bytes(dir_.host("DATA.BIN"), "0123456789");
  }
  void TearDown() override { host::fault_disarm(); }

  // Drops the error code, so a caller sees a failed open only as a negative handle. Each use
  // counts as one Op::open call.
  int open() {
    int error = -1;
    return host::open_existing(dos("DATA.BIN").c_str(),
                               host::Access::read_write,
                               host::Sharing::deny_none, &error);
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

long open_descriptors() { return test_support::open_file_count(); }

// Calls op once on a fresh open handle; true when the call succeeded.
bool call_once(Op op, int handle) {
  // Four bytes a call lets one handle serve three calls: with the second read failing, the other
  // two take offsets 0-3 and 4-7 of the ten.
  char bytes[4] = {'a', 'b', 'c', 'd'};
  switch (op) {
    case Op::read:
      return host::read_file(handle, bytes, sizeof bytes) == 4;
    case Op::write:
      return host::write_file(handle, bytes, sizeof bytes) == 4;
    case Op::seek:
      return host::seek_file(handle, 2) == 0;
    default:
      return false;
  }
}

TEST_F(FaultInjectionTest, CountsEveryCallWhileOff) {
  const int handle = open();
  char bytes[2];
  host::seek_file(handle, 1);
  host::read_file(handle, bytes, 2);
  host::read_file(handle, bytes, 2);
  host::write_file(handle, bytes, 2);
  host::close_file(handle);
  EXPECT_EQ(host::fault_calls(Op::open), 1);
  EXPECT_EQ(host::fault_calls(Op::seek), 1);
  EXPECT_EQ(host::fault_calls(Op::read), 2);
  EXPECT_EQ(host::fault_calls(Op::write), 1);
  EXPECT_EQ(host::fault_calls(Op::close), 1);
  EXPECT_FALSE(host::fault_fired());
  // Disarming also sets the counts back to zero, which the other tests rely on for a fresh start.
  host::fault_disarm();
  EXPECT_EQ(host::fault_calls(Op::read), 0);
}

TEST_F(FaultInjectionTest, OnlyTheKthCallFails) {
  for (Op op : {Op::read, Op::write, Op::seek}) {
    const int handle = open();
    // With k = 2 the first call passes, the second fails and the third passes again. The failed
    // call is counted too, hence 3 below.
    host::fault_arm(op, 2, host::kIoError);
    EXPECT_TRUE(call_once(op, handle));
    EXPECT_FALSE(host::fault_fired());
    EXPECT_FALSE(call_once(op, handle));
    EXPECT_TRUE(host::fault_fired());
    EXPECT_TRUE(call_once(op, handle));
    EXPECT_EQ(host::fault_calls(op), 3);
    host::fault_disarm();
    host::close_file(handle);
  }
}

TEST_F(FaultInjectionTest, FailedOpenReportsTheArmedError) {
  host::fault_arm(Op::open, 2, host::kAccessDenied);
  const int first = open();
  // Starts at 0, so the code checked below must have been stored by the failing open itself.
  int error = 0;
  EXPECT_EQ(
      host::open_existing(dos("DATA.BIN").c_str(), host::Access::read_only,
                          host::Sharing::deny_none, &error),
      -1);
  EXPECT_EQ(error, host::kAccessDenied);
  const int third = open();
  EXPECT_GE(first, 0);
  EXPECT_GE(third, 0);
  EXPECT_EQ(third, first + 1);  // the failed open took no handle
  host::close_file(first);
  host::close_file(third);
}

TEST_F(FaultInjectionTest, FailedCloseStillReleasesTheHandle) {
  // Taken before the open, so an equal count after the failed close shows that the descriptor
  // really went away.
  const long before = open_descriptors();
  const int handle = open();
  host::fault_arm(Op::close, 1, host::kIoError);
  EXPECT_EQ(host::close_file(handle), -1);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(host::close_file(handle), -1);  // already released
  host::fault_disarm();
  EXPECT_EQ(open(), handle);  // the slot is free again
  host::close_file(handle);
}

TEST_F(FaultInjectionTest, ShortReadMovesHalfAndAdvancesByIt) {
  const int handle = open();
  // An armed error of 0 means a short transfer instead of a failure: 8 bytes asked, 4 delivered,
  // and the next read goes on at offset 4.
  host::fault_arm(Op::read, 1, 0);
  char bytes[8] = {};
  EXPECT_EQ(host::read_file(handle, bytes, 8), 4);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(host::read_file(handle, bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "456");
  // Arming starts the count again: two reads have already been made, yet k = 1 hits the very next
  // one.
  host::fault_arm(Op::read, 1, 0);
  EXPECT_EQ(host::read_file(handle, bytes, 1), 0);  // one fewer than asked
  host::close_file(handle);
}

TEST_F(FaultInjectionTest, ShortAndFailedWritesMatchAFullDisk) {
  const int handle = open();
  // The short write stores "ABC" and leaves the position at 3, where the later "xy" lands; offsets
  // 5 to 9 keep their old digits.
  host::fault_arm(Op::write, 1, 0);
  EXPECT_EQ(host::write_file(handle, "ABCDEF", 6), 3);
  host::fault_arm(Op::write, 1, host::kNoSpace);
  EXPECT_EQ(host::write_file(handle, "XYZ", 3), -1);
  EXPECT_EQ(host::write_file(handle, "xy", 2), 2);  // at 3: nothing moved
  host::close_file(handle);
  EXPECT_EQ(read_bytes(dir_.host("DATA.BIN")), "ABCxy56789");
}

TEST_F(FaultInjectionTest, DisarmBeforeTheKthCallPreventsTheFault) {
  const int handle = open();
  host::fault_arm(Op::seek, 2, host::kIoError);
  EXPECT_EQ(host::seek_file(handle, 1), 0);
  host::fault_disarm();
  // Two seeks follow the disarm, so the test would also notice a disarm that reset the count but
  // left the fault armed for the second call.
  EXPECT_EQ(host::seek_file(handle, 1), 0);
  EXPECT_EQ(host::seek_file(handle, 1), 0);
  EXPECT_FALSE(host::fault_fired());
  host::close_file(handle);
}

}  // namespace
