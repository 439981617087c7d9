// The physical file layer: handles and their access, the file table lookup,
// positioned transfers and the position cache.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "isam/file_layer.h"
#include "tests/isam/open_fixture.h"

namespace {

using fixture::Bytes;
using fixture::host_calls;

// Below 256, so that every byte of the pattern equals its own offset and a byte read back tells
// the position it came from.
constexpr int kFileSize = 200;

Bytes pattern() {
  Bytes bytes(kFileSize);
  for (int i = 0; i < kFileSize; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Slot 0 with a handle on a 200-byte file holding the bytes 0, 1, 2, ...
class LayerTestFixture : public fixture::EngineTest {
 protected:
  void SetUp() override {
    fixture::EngineTest::SetUp();
    path_ = dir.file("RAW.DAT");
    fixture::write_bytes(path_, pattern());
  }
  // open_slot takes a handle without marking the slot open, so the handle is closed directly here,
  // before the base fixture ends. slot_ stays null in tests that never call open_slot.
  void TearDown() override {
    if (slot_ != nullptr && slot_->os_handle >= 0) file_close_handle(*slot_);
    fixture::EngineTest::TearDown();
  }
  FileControl& open_slot(uint16_t mode) {
    slot_ = &e.file_controls[0];
    // The path has to be in the slot first, because file_open_handle is given no other name.
    std::snprintf(slot_->path, sizeof slot_->path, "%s", path_.c_str());
    slot_->os_handle = file_open_handle(e, *slot_, mode);
    EXPECT_GE(slot_->os_handle, 0);
    return *slot_;
  }

  std::string path_;
  FileControl* slot_ = nullptr;
};

using LayerTest = test_support::VariantOf<LayerTestFixture>;

TEST_P(LayerTest, FileGetHandsOutOnlyOpenSlots) {
  // The status alone makes a slot count as open; no handle is needed for the lookup.
  e.file_controls[3].status = 'y';
  const struct {
    int16_t number;
    int16_t error;
  } cases[] = {{-1, 22}, {12, 22}, {2, 26}, {3, 0}};
  for (const auto& c : cases) {
    // A stale 99 shows that a successful lookup sets the error to 0 instead of leaving it alone.
    e.file_error = 99;
    FileControl* got = file_get(e, c.number);
    EXPECT_EQ(e.file_error, c.error) << "file " << c.number;
    EXPECT_EQ(got, c.error == 0 ? &e.file_controls[3] : nullptr);
  }
  // Put back so that nothing later takes the slot for an open file, as it has no handle.
  e.file_controls[3].status = 'n';
}

TEST_P(LayerTest, FileGetOfUnknownStatusIsFatal) {
  e.file_controls[4].status = 'x';
  // A status other than 'y' or 'n' is no ordinary error: the engine stops fatally instead of
  // returning null.
  EXPECT_EQ(fixture::fatal_stop_of([this] { file_get(e, 4); }), 222);
  e.file_controls[4].status = 'n';
}

// Stands apart from LayerTestFixture because it needs an engine without a started file table; even
// slot 0 then fails with 47.
class FileGetBeforeStart : public test_support::VariantOf<test_support::VariantFixture> {};

TEST_P(FileGetBeforeStart, Fails47) {
  Engine& e = test_support::test_engine();
  engine_init(e, variant(), test_fatal_hooks());
  isam_close_all(e);
  EXPECT_EQ(file_get(e, 0), nullptr);
  EXPECT_EQ(e.file_error, 47);
}

TEST_P(LayerTest, ConsecutiveTransfersIssueNoSeek) {
  FileControl& s = open_slot(0);
  EXPECT_EQ(s.cached_position, 0);
  uint8_t buf[64];
  // A seek is issued when the wanted position differs from cached_position. Opening leaves 0
  // there, the first read advances it to 64 and the second to 128, so both find the handle in
  // place; position 8 afterwards does not match.
  const long seeks = host_calls(host::Op::seek, [&] {
    EXPECT_EQ(file_transfer(e, kTransferRead, s, 0, buf, 64), 0);
    EXPECT_EQ(file_transfer(e, kTransferRead, s, 64, buf, 64), 0);
  });
  EXPECT_EQ(seeks, 0);
  EXPECT_EQ(buf[0], 64);
  EXPECT_EQ(s.cached_position, 128);

  EXPECT_EQ(host_calls(host::Op::seek,
                       [&] { EXPECT_EQ(file_transfer(e, kTransferRead, s, 8, buf, 4), 0); }),
            1);
  EXPECT_EQ(buf[0], 8);
}

TEST_P(LayerTest, ShortReadForgetsWhereTheHandleStands) {
  FileControl& s = open_slot(0);
  uint8_t buf[64];
  // Only the 40 bytes from 160 to 199 exist, fewer than the 64 asked for. The cache drops to -1,
  // which matches no valid position and so forces a seek next time.
  EXPECT_EQ(file_transfer(e, kTransferRead, s, 160, buf, 64), 36);
  EXPECT_EQ(e.file_error, 36);
  EXPECT_EQ(s.cached_position, -1);
  // The handle has moved on by the bytes that did come; the next transfer
  // at the same position must seek back.
  const long seeks = host_calls(host::Op::seek, [&] {
    EXPECT_EQ(file_transfer(e, kTransferRead, s, 160, buf, 16), 0);
  });
  EXPECT_EQ(seeks, 1);
  EXPECT_EQ(buf[0], 160);
  EXPECT_EQ(buf[15], 175);
}

TEST_P(LayerTest, LengthZeroMovesTheRecordLength) {
  FileControl& s = open_slot(0);
  // Length 0 takes the length from the header in the slot: ten bytes arrive in buf[0] to buf[9],
  // and the 0xEE fill shows that buf[10] is untouched.
  put_u16le(s.header + hdr_offset::record_length, 10);
  uint8_t buf[16];
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  EXPECT_EQ(file_transfer(e, kTransferRead, s, 0, buf, 0), 0);
  EXPECT_EQ(buf[9], 9);
  EXPECT_EQ(buf[10], 0xEE);
  EXPECT_EQ(s.cached_position, 10);
}

TEST_P(LayerTest, NegativePositionFailsWithoutSeeking) {
  FileControl& s = open_slot(0);
  // The cache is made equal to the requested -1, so a comparison alone would find the handle in
  // place and go on to read. The range check has to reject the position by itself.
  s.cached_position = -1;
  uint8_t buf[4];
  const long seeks = host_calls(host::Op::seek, [&] {
    EXPECT_EQ(file_transfer(e, kTransferRead, s, -1, buf, 4), 35);
  });
  EXPECT_EQ(seeks, 0);
  EXPECT_EQ(e.file_error, 35);
}

struct FaultCase {
  const char* name;
  host::Op op;
  int error;  // 0: a short transfer
  int direction;
  int16_t code;
  int32_t cached_after;
};

class LayerFaults : public test_support::VariantAndCaseOf<LayerTestFixture, FaultCase> {};

TEST_P(LayerFaults, ReportTheirCode) {
  const FaultCase c = the_case();
  FileControl& s = open_slot(0);
  uint8_t buf[32] = {};
  // Armed after the slot is opened, so that the fault strikes the transfer. Position 100 differs
  // from the cached 0, which makes the transfer seek first and gives the seek fault something to
  // hit.
  host::fault_arm(c.op, 1, c.error);
  EXPECT_EQ(file_transfer(e, c.direction, s, 100, buf, 32), c.code);
  // Without this check a case could pass on a failure that did not come from the armed fault.
  EXPECT_TRUE(host::fault_fired());
  EXPECT_EQ(e.file_error, c.code);
  EXPECT_EQ(s.cached_position, c.cached_after);
}

TOBRAX_ENGINE_CASES(
    LayerFaults,
    ::testing::Values(
        // a failed seek leaves the target in the cache
        FaultCase{"SeekFails", host::Op::seek, 5, kTransferRead, 35, 100},
        FaultCase{"ShortRead", host::Op::read, 0, kTransferRead, 36, -1},
        FaultCase{"ReadFails", host::Op::read, 5, kTransferRead, 36, -1},
        FaultCase{"ShortWrite", host::Op::write, 0, kTransferWrite, 37, -1},
        FaultCase{"DiskFull", host::Op::write, 28, kTransferWrite, 37, -1}),
    test_support::CaseName());

struct AccessCase {
  const char* name;
  uint16_t mode;
  bool writable_shared_build;  // the single-user build always writes
};

class LayerAccess : public test_support::VariantAndCaseOf<LayerTestFixture, AccessCase> {};

TEST_P(LayerAccess, ModeBitsChooseTheAccess) {
  const AccessCase c = the_case();
  // The test reads the file by its path while the engine holds it open, which cannot work where
  // the mode shuts others out.
  if (others_shut_out(c.mode)) GTEST_SKIP() << fixture::kOthersShutOut;
  const bool writable = shared_access() ? c.writable_shared_build : true;
  FileControl& s = open_slot(c.mode);
  uint8_t buf[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  // A handle opened for reading refuses the write, which is reported with the same 37 as a failed
  // write.
  EXPECT_EQ(file_transfer(e, kTransferWrite, s, 0, buf, 4), writable ? 0 : 37);
  // The whole file is compared: a refused write must leave it as it was, an accepted one may
  // change the first four bytes and no others.
  Bytes expected = pattern();
  if (writable) std::copy(std::begin(buf), std::end(buf), expected.begin());
  EXPECT_EQ(fixture::read_all(path_), expected);
}

// In the shared build read_only takes effect only without the shared bit; with both set the file
// can still be written.
TOBRAX_ENGINE_CASES(LayerAccess,
                    ::testing::Values(AccessCase{"NoBits", 0x00, true},
                                      AccessCase{"Shared", shared, true},
                                      AccessCase{"Permanent", permanent, true},
                                      AccessCase{"ReadOnly", read_only, false},
                                      AccessCase{"ReadOnlyPermanent", read_only | permanent, false},
                                      AccessCase{"SharedReadOnly", shared | read_only, true}),
                    test_support::CaseName());

TEST_P(LayerTest, MissingFileGivesNoHandle) {
  FileControl& s = e.file_controls[1];
  // A leftover position must not survive a new open, so it is reset to 0 even when the open fails.
  s.cached_position = 77;
  std::snprintf(s.path, sizeof s.path, "%s", dir.file("NONE.DAT").c_str());
  EXPECT_EQ(file_open_handle(e, s, 0), -1);
  EXPECT_EQ(s.cached_position, 0);
}

TOBRAX_ENGINE_TESTS(LayerTest);
TOBRAX_ENGINE_TESTS(FileGetBeforeStart);

}  // namespace
