// Engine start-up: limits, the tables it lays out, restarting, the block
// allocator and the fatal stop.
#include <string>

#include "isam/engine_state.h"
#include "isam/node_format.h"
#include "tests/isam/open_fixture.h"

namespace {

// Only initialises the engine and leaves isam_start to each test, since the start is what is being
// tested. The shut-down in TearDown therefore also runs on engines whose start was refused.
class StartFixture : public test_support::VariantFixture {
 protected:
  void SetUp() override { engine_init(e, variant(), test_fatal_hooks()); }
  void TearDown() override { isam_close_all(e); }

  Engine& e = test_support::test_engine();
};

using StartTest = test_support::VariantOf<StartFixture>;

struct StartCase {
  // The first three arguments of isam_start after the engine, in its order.
  int16_t bufs, files, sect;
  int16_t code;
};

class StartLimits : public test_support::VariantAndCaseOf<StartFixture, StartCase> {};

// A refused start must leave no table behind, including code 10, where some tables may have been
// allocated before the size was found too large.
TEST_P(StartLimits, RefusesOrStartsWithErrorFileZero) {
  const StartCase c = the_case();
  // Set to a wrong value first, so the 0 expected after a refusal must have been written by
  // isam_start.
  e.isam_error_file = 99;
  EXPECT_EQ(isam_start(e, c.bufs, c.files, c.sect), c.code);
  EXPECT_EQ(e.isam_error, c.code);
  if (c.code == 0) {
    ASSERT_NE(e.file_controls, nullptr);
    // Three slots are added to the files asked for: 9 files give 12 slots.
    EXPECT_EQ(e.file_count, c.files + 3);
    EXPECT_EQ(e.buffer_count, c.bufs);
  } else {
    EXPECT_EQ(e.isam_error_file, 0);
    EXPECT_EQ(e.file_controls, nullptr);
    EXPECT_EQ(e.node_buffers, nullptr);
    EXPECT_EQ(e.node_area, nullptr);
    EXPECT_EQ(e.file_count, 0);
  }
}

// A node image takes sectors * 128 + 68 bytes, so 12 buffers of 8 sectors need 12 * 1092 = 13104
// and fit. 13 buffers need 14196 and 9 sectors need 14640, which do not, while 3 images of 32
// sectors need only 12492. The file limit is judged before the sector count: 9999 files with 0
// sectors give 104, not 11.
TOBRAX_ENGINE_CASES(
    StartLimits,
    ::testing::Values(StartCase{12, 9, 8, 0}, StartCase{12, 17, 8, 0},
                      StartCase{3, 0, 1, 0}, StartCase{12, 18, 8, 182},
                      StartCase{12, 20, 8, 182}, StartCase{12, 21, 8, 104},
                      StartCase{12, 9999, 0, 104}, StartCase{2, 9, 8, 11},
                      StartCase{12, 9, 0, 11}, StartCase{12, -4, 8, 11},
                      // 12 images of 64 * 128 + 68 bytes overflow 16 bits
                      // after the two tables were allocated.
                      StartCase{12, 9, 64, 10},
                      // one image alone does not fit a 16-bit size
                      StartCase{3, 9, 300, 10},
                      // the buffer table itself overflows
                      StartCase{500, 9, 1, 10},
                      // beyond the record's own storage, though 16 bits hold it
                      StartCase{13, 9, 8, 10}, StartCase{12, 9, 9, 10},
                      // fewer, larger images within the same bytes
                      StartCase{3, 9, 32, 0}),
    [](const ::testing::TestParamInfo<StartCase>& p) {
      const StartCase& c = p.param;
      // Test names may not contain a minus sign, so -4 files become "filesm4".
      const auto n = [](int v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); };
      return "bufs" + n(c.bufs) + "_files" + n(c.files) + "_sect" + n(c.sect) + "_gives" +
             std::to_string(c.code);
    });

TEST_P(StartTest, LaysOutEmptyBuffersAndFreeSlots) {
  ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  EXPECT_EQ(e.node_sectors, 8);
  EXPECT_EQ(e.expected_magic, 0x61);
  EXPECT_EQ(e.node_clock, 0);
  for (int i = 0; i < e.buffer_count; ++i) {
    const NodeBuffer& b = e.node_buffers[i];
    EXPECT_EQ(b.node_file, -1);
    EXPECT_EQ(b.changed, 'n');
    EXPECT_EQ(b.node_stamp, 0);
    // 1092 is 8 * 128 + 68; the images lie end to end in one area.
    EXPECT_EQ(b.image, e.node_area + i * 1092) << "buffer " << i;
    EXPECT_EQ(b.key_area, b.image + kNodeHeaderSize);
  }
  for (int f = 0; f < e.file_count; ++f) {
    EXPECT_EQ(e.file_controls[f].status, 'n');
    EXPECT_EQ(e.set_open[f], 0);
    EXPECT_EQ(e.current_record[f], 0);
    EXPECT_EQ(e.index_owner[f], -1);
    EXPECT_EQ(e.index_list[f][0], -1);
  }
}

TEST_P(StartTest, SecondStartFailsAndKeepsTheFirst) {
  ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  FileControl* table = e.file_controls;
  uint8_t* area = e.node_area;
  // These numbers are within the limits, so 125 can only come from the engine already running.
  // They differ from the first start's, so a table or count overwritten by mistake would show.
  EXPECT_EQ(isam_start(e, 5, 2, 1), 125);
  EXPECT_EQ(e.isam_error, 125);
  EXPECT_EQ(e.isam_error_file, 0);
  EXPECT_EQ(e.file_controls, table);
  EXPECT_EQ(e.node_area, area);
  EXPECT_EQ(e.file_count, 12);
  EXPECT_EQ(e.buffer_count, 12);
  EXPECT_EQ(e.node_sectors, 8);
}

TEST_P(StartTest, RestartAfterShutDownResetsTables) {
  ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  // Dirties each table with a value it does not start with, also in its last entries, so that a
  // reset stopping short would be noticed.
  e.index_owner[3] = 7;
  e.set_open[4] = 3;
  e.current_record[5] = 1234;
  e.index_list[6][0] = 2;
  e.node_clock = 500;
  e.node_area[0] = 0xAA;
  // Offset 13103, the last byte of the 12 * 1092 byte node area.
  e.node_area[11 * 1092 + 1091] = 0xBB;
  e.file_controls[11].header[0] = 0xCC;
  e.node_buffers[11].node_position = 4096;
  EXPECT_EQ(isam_close_all(e), 26) << "set_open names file 4, which is not open";
  // The tables are released although the shut-down reported an error.
  EXPECT_EQ(e.file_controls, nullptr);
  EXPECT_EQ(e.file_count, 0);

  ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  EXPECT_EQ(e.index_owner[3], -1);
  EXPECT_EQ(e.set_open[4], 0);
  EXPECT_EQ(e.current_record[5], 0);
  EXPECT_EQ(e.index_list[6][0], -1);
  EXPECT_EQ(e.node_clock, 0);
  // The tables come zero-filled again.
  EXPECT_EQ(e.node_area[0], 0);
  EXPECT_EQ(e.node_area[11 * 1092 + 1091], 0);
  EXPECT_EQ(e.file_controls[11].header[0], 0);
  EXPECT_EQ(e.node_buffers[11].node_position, 0);
}

TEST(IsamAlloc, SixteenBitProductsZeroFilled) {
  auto* small = static_cast<uint8_t*>(isam_alloc(0, 50));  // taken as 1 x 1
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small[0], 0);
  isam_free(small);

  // 255 * 257 = 65535 is the largest size 16 bits can hold. 256 * 256 = 65536 would wrap to 0, so
  // it must be refused and not answered with a tiny block.
  auto* block = static_cast<uint8_t*>(isam_alloc(255, 257));  // 65535 bytes
  ASSERT_NE(block, nullptr);
  bool all_zero = true;
  for (int i = 0; i < 65535; ++i) all_zero = all_zero && block[i] == 0;
  EXPECT_TRUE(all_zero);
  isam_free(block);

  EXPECT_EQ(isam_alloc(256, 256), nullptr);
  EXPECT_EQ(isam_alloc(-1, 10), nullptr);
  isam_free(nullptr);
}

TEST_P(StartTest, FatalPrintsNumberAndBellsThenCallsBothHooks) {
  // Cleared so that the 206 expected below must come from this stop's notice hook.
  last_fatal_notice = 0;
  ::testing::internal::CaptureStdout();
  // The stop is caught inside the capture, so the text can be read back afterwards and standard
  // output is restored.
  const int16_t stop = fixture::fatal_stop_of([this] { isam_fatal(e, 206); });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(stop, 206);
  EXPECT_EQ(last_fatal_notice, 206);
  EXPECT_EQ(printed, "\nISAM fatal error #206.\n" + std::string(14, '\a'));
}

TOBRAX_ENGINE_TESTS(StartTest);

}  // namespace
