// File headers: the acceptance rules and their order, short header blocks,
// the member slots an index file claims, the mode written back at open, the
// write-back of a whole block, and re-reading the headers of an open file.
#include <string>
#include <vector>

#include "isam/file_header.h"
#include "isam/file_layer.h"
#include "isam/file_set.h"
#include "tests/isam/open_fixture.h"

namespace {

using fixture::Bytes;
using fixture::HeaderFields;
using fixture::host_calls;
using Headers = std::vector<HeaderFields>;

// Both open helpers first write a new image to the scratch directory and then hand it to
// file_open, so each call replaces the file of that name. An index file takes slot f for its own
// header and the slots after it for its members: three members opened at 0 use slots 0 to 3.
class HeaderTestFixture : public fixture::EngineTest {
 protected:
  std::string data_path() const { return dir.file("SET.DAT"); }
  std::string index_path() const { return dir.file("SET.IDX"); }

  // The mode word in h is what the file stores; mode is what the open asks for. When the two
  // differ, the open may write to the file. A failed image write ends only write_image, so
  // file_open still runs after it.
  int16_t open_data(const HeaderFields& h, uint16_t mode, int16_t f = 0) {
    fixture::write_image(data_path(), fixture::data_image(h));
    return file_open(e, f, data_path().c_str(), mode);
  }
  int16_t open_index(const Headers& headers, uint16_t mode, int16_t f = 0) {
    fixture::write_image(index_path(), fixture::index_image(headers));
    return file_open(e, f, index_path().c_str(), mode);
  }
  // Looks at the whole table, not only at the slots the last open asked for, so a member slot left
  // claimed by a refused open is found too. 'n' marks a free slot.
  bool all_slots_free() const {
    for (int f = 0; f < e.file_count; ++f) {
      if (e.file_controls[f].status != 'n') return false;
    }
    return true;
  }
};

using HeaderTest = test_support::VariantOf<HeaderTestFixture>;

// ---------------------------------------------------------------------------
// Acceptance rules.

struct RuleCase {
  const char* name;
  bool index_file;  // an index file with two members, else a data file
  // Edits the headers before they are encoded. Element 0 is the own header and element i is member
  // i, so the data file cases may touch only h[0].
  void (*damage)(Headers&);
  // 0 when the file is accepted; otherwise the code expected both as the result of file_open and
  // in e.file_error.
  int16_t code;
};

class AcceptanceRules : public test_support::VariantAndCaseOf<HeaderTestFixture, RuleCase> {};

// Cases with a single fault fix each rule's code. Cases with two faults fix the order, since only
// the earlier rule's code may come back: file type 3 gives 13 and magic 0x62 gives 43, and a
// header with both must give 13.
TEST_P(AcceptanceRules, DecideInTheirOrder) {
  const RuleCase c = the_case();
  Headers headers = c.index_file ? fixture::index_headers(2)
                                 : Headers{fixture::data_header()};
  c.damage(headers);
  const uint16_t mode = headers[0].mode;  // no write-back at open
  // No case expects -1, so a match can only come from the open inside the lambda.
  int16_t result = -1;
  // The image is written inside the counted run as well. The expected counts of 0 and 1 therefore
  // rely on the file writer's own close not being counted as a host close.
  const long closes = host_calls(host::Op::close, [&] {
    result = c.index_file ? open_index(headers, mode) : open_data(headers[0], mode);
  });
  EXPECT_EQ(result, c.code);
  EXPECT_EQ(e.file_error, c.code);
  if (c.code != 0) {
    // An index file may have claimed member slots before the rule failed; these must be free again
    // too.
    EXPECT_TRUE(all_slots_free());
    EXPECT_EQ(closes, 1) << "the handle is closed again";
  } else {
    EXPECT_EQ(e.file_controls[0].status, 'y');
    EXPECT_EQ(closes, 0);
  }
}

// Limits are tested from both sides: node size 1024 passes and 1025 gives 40, key length 64 passes
// and 65 gives 45. Node size 0x8000 must be compared unsigned, as 32768; read as a signed word it
// would be negative and slip under the limit. A member count of 40 beside the letter c gives 15 in
// a data file but 23 in an index file, because only there does the count guard act first. A data
// file with one member gives 14, while a negative count gives 23.
TOBRAX_ENGINE_CASES(
    AcceptanceRules,
    ::testing::Values(
        RuleCase{"type3", false, [](Headers& h) { h[0].file_type = 3; }, 13},
        RuleCase{"type_negative", false, [](Headers& h) { h[0].file_type = -1; }, 13},
        RuleCase{"type3_before_magic", false,
                 [](Headers& h) { h[0].file_type = 3; h[0].magic = 0x62; }, 13},
        RuleCase{"node_size_before_magic", false,
                 [](Headers& h) { h[0].magic = 0x62; h[0].node_size = 1025; }, 40},
        RuleCase{"node_size_1024", false, [](Headers& h) { h[0].node_size = 1024; }, 0},
        RuleCase{"node_size_1025", false, [](Headers& h) { h[0].node_size = 1025; }, 40},
        RuleCase{"node_size_unsigned", false, [](Headers& h) { h[0].node_size = 0x8000; }, 40},
        RuleCase{"magic", false, [](Headers& h) { h[0].magic = 0x62; }, 43},
        RuleCase{"key_length_64", false, [](Headers& h) { h[0].key_length = 64; }, 0},
        RuleCase{"key_length_65", false, [](Headers& h) { h[0].key_length = 65; }, 45},
        RuleCase{"key_length_negative", false, [](Headers& h) { h[0].key_length = -1; }, 45},
        RuleCase{"member_key_length_65", true, [](Headers& h) { h[2].key_length = 65; }, 45},
        RuleCase{"member_key_length_negative", true,
                 [](Headers& h) { h[1].key_length = -2; }, 45},
        RuleCase{"key_length_before_letter_c", false,
                 [](Headers& h) { h[0].key_length = 65; h[0].update_flag = 0x63; }, 45},
        RuleCase{"letter_c", false, [](Headers& h) { h[0].update_flag = 0x63; }, 15},
        RuleCase{"flag_1", false, [](Headers& h) { h[0].update_flag = 1; }, 14},
        RuleCase{"flag_ff_index", true, [](Headers& h) { h[0].update_flag = 0xFF; }, 14},
        RuleCase{"letter_c_before_count_data", false,
                 [](Headers& h) { h[0].update_flag = 0x63; h[0].member_count = 40; }, 15},
        // the member count guard of the read comes before every rule
        RuleCase{"count_guard_before_letter_c_index", true,
                 [](Headers& h) { h[0].update_flag = 0x63; h[0].member_count = 40; }, 23},
        RuleCase{"count_32", true, [](Headers& h) { h[0].member_count = 32; }, 23},
        RuleCase{"count_negative_index", true, [](Headers& h) { h[0].member_count = -1; }, 23},
        RuleCase{"count_negative_data", false, [](Headers& h) { h[0].member_count = -1; }, 23},
        RuleCase{"own_number_1", false, [](Headers& h) { h[0].member_number = 1; }, 23},
        RuleCase{"own_number_negative", true, [](Headers& h) { h[0].member_number = -1; }, 23},
        RuleCase{"member_misnumbered", true, [](Headers& h) { h[2].member_number = 1; }, 23},
        RuleCase{"member_numbered_0", true, [](Headers& h) { h[1].member_number = 0; }, 23},
        RuleCase{"count_before_flag", false,
                 [](Headers& h) { h[0].member_count = -1; h[0].update_flag = 1; }, 23},
        RuleCase{"data_with_member", false, [](Headers& h) { h[0].member_count = 1; }, 14},
        RuleCase{"variable_with_member", false,
                 [](Headers& h) { h[0].file_type = 2; h[0].member_count = 1; }, 14},
        RuleCase{"flag_before_key_type", false,
                 [](Headers& h) { h[0].update_flag = 1; h[0].key_type = 2; }, 14},
        RuleCase{"own_key_type_2", true, [](Headers& h) { h[0].key_type = 2; }, 52},
        RuleCase{"member_key_type_3", true, [](Headers& h) { h[2].key_type = 3; }, 52},
        RuleCase{"data_key_type_3", false, [](Headers& h) { h[0].key_type = 3; }, 52},
        RuleCase{"number_before_key_type", true,
                 [](Headers& h) { h[2].member_number = 5; h[1].key_type = 2; }, 23},
        RuleCase{"key_type_0x12_passes", true, [](Headers& h) { h[1].key_type = 0x12; }, 0},
        RuleCase{"variable_length_file", false, [](Headers& h) { h[0].file_type = 2; }, 0},
        RuleCase{"sound_index", true, [](Headers&) {}, 0}),
    [](const ::testing::TestParamInfo<RuleCase>& p) { return p.param.name; });

// Calls hdr_check on an encoded header instead of opening a file: the table has 12 slots, so an
// index file with 31 members could not get its slots and the open would fail before showing that
// the count itself is accepted.
TEST_P(HeaderTest, CountThirtyOneIsTheLargestAccepted) {
  FileControl& own = e.file_controls[0];
  tools::IndexShape shape = fixture::small_shape();
  for (const int16_t count : {31, 32}) {
    const auto bytes = tools::encode_header(tools::index_header(shape, 0, count, 0));
    std::copy(bytes.begin(), bytes.end(), own.header);
    EXPECT_EQ(hdr_check(e, own), count == 31 ? 0 : 23) << "count " << count;
  }
}

// The header claims 40 members while the file holds two. The single read is the own header, so the
// count is refused before it can steer reads into member slots.
TEST_P(HeaderTest, CountGuardReadsNoMemberHeader) {
  Headers headers = fixture::index_headers(2);
  headers[0].member_count = 40;
  const long reads = host_calls(host::Op::read, [&] { EXPECT_EQ(open_index(headers, 0), 23); });
  EXPECT_EQ(reads, 1);
}

TEST_P(HeaderTest, ShortHeaderBlocksFail36) {
  // One byte less than a 64-byte header. The bytes are zero, and a file type of 0 would give 13,
  // so 36 shows that the length is judged before the contents.
  fixture::write_bytes(data_path(), Bytes(63, 0));
  EXPECT_EQ(file_open(e, 0, data_path().c_str(), 0), 36);

  // The own header names three members; only two member headers follow.
  tools::FileImage image = fixture::index_image(fixture::index_headers(2));
  // Byte 60 is the low byte of the own header's member count. Raising it from 2 to 3 makes the
  // block claim 4 * 64 = 256 bytes where headers for only 192 were laid down.
  image.bytes[60] = 3;
  fixture::write_image(index_path(), image);
  // This open fails later than the first one, after complete headers have been read, and must
  // still close its handle once and give back the slots.
  const long closes = host_calls(host::Op::close, [&] {
    EXPECT_EQ(file_open(e, 0, index_path().c_str(), 0), 36);
  });
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(all_slots_free());
}

// ---------------------------------------------------------------------------
// The member slots an index file claims.

TEST_P(HeaderTest, BusyMemberSlotIsNeverRead) {
  // The data file sits in slot 2, which an index file with three members opened at slot 0 needs
  // for its member 2.
  ASSERT_EQ(open_data(fixture::data_header(), 0, 2), 0);
  const Bytes other = fixture::header_image(2);
  const long reads = host_calls(host::Op::read, [&] {
    EXPECT_EQ(open_index(fixture::index_headers(3), 0, 0), 46);
  });
  EXPECT_EQ(reads, 1) << "only the own header";
  // The slot belongs to another open file. Reading a member header into it would replace that
  // file's header in memory, so its image and status must both be unchanged.
  EXPECT_EQ(fixture::header_image(2), other);
  EXPECT_EQ(e.file_controls[2].status, 'y');
  // Slot 1 comes before the busy slot and slot 3 after it; neither may stay claimed.
  for (const int f : {0, 1, 3}) EXPECT_EQ(e.file_controls[f].status, 'n');
  // The data file can still be closed normally after the refused open beside it.
  EXPECT_EQ(file_close(e, 2), 0);
}

// The table has slots 0 to 11. Three members opened at slot 10 would need slots 10 to 13, so the
// open is refused although slot 11 itself is free, and that slot's image must not be touched. With
// one member, slots 10 and 11 are enough.
TEST_P(HeaderTest, MemberSlotsPastTheTableFail46) {
  const Bytes last_slot = fixture::header_image(11);
  EXPECT_EQ(open_index(fixture::index_headers(3), 0, 10), 46);
  EXPECT_EQ(fixture::header_image(11), last_slot);
  EXPECT_TRUE(all_slots_free());
  // Two members fit exactly.
  EXPECT_EQ(open_index(fixture::index_headers(1), 0, 10), 0);
  EXPECT_EQ(e.file_controls[11].status, 'y');
}

// ---------------------------------------------------------------------------
// The mode stored at open.

enum class Kind { data, variable, index3 };

struct ModeCase {
  const char* name;
  Kind kind;
  // stored goes into the mode word of each header in the file; given is the mode passed to
  // file_open.
  uint16_t stored, given;
  // The mode word expected in the slot after the open. It can differ from given, and with a
  // read-only open also from what stays on disk.
  uint16_t in_memory;
  // Host writes expected during the open; shared_access() picks the column.
  long writes_shared_build, writes_single_build;
};

class ModeAtOpen : public test_support::VariantAndCaseOf<HeaderTestFixture, ModeCase> {};

// Compares the file byte for byte with its state before the open. Only the two bytes of the own
// header's mode word may differ, and only if a write took place.
TEST_P(ModeAtOpen, WritesExactlyTheModeChange) {
  const ModeCase c = the_case();
  // Has to come before the open, because the test reads the file back while the engine still holds
  // it.
  if (others_shut_out(c.given)) GTEST_SKIP() << fixture::kOthersShutOut;
  Headers headers = c.kind == Kind::index3 ? fixture::index_headers(3)
                                           : Headers{fixture::data_header()};
  if (c.kind == Kind::variable) headers[0].file_type = 2;
  // Members store the old mode as well, so a write that also changed a member's mode word would
  // show in the comparison.
  for (HeaderFields& h : headers) h.mode = c.stored;
  // Nonzero reserved bytes in the last header reveal a write that rebuilds the header block and
  // loses what it does not know.
  headers.back().reserved_44 = {1, 2, 3, 4, 5, 6};
  const std::string path = c.kind == Kind::index3 ? index_path() : data_path();
  if (c.kind == Kind::index3) {
    fixture::write_image(path, fixture::index_image(headers));
  } else {
    fixture::write_image(path, fixture::data_image(headers[0]));
  }
  const Bytes before = fixture::read_all(path);

  const long writes = host_calls(host::Op::write, [&] {
    ASSERT_EQ(file_open(e, 0, path.c_str(), c.given), 0);
  });
  EXPECT_EQ(hdr_mode(e.file_controls[0].header), c.in_memory);
  EXPECT_EQ(writes, shared_access() ? c.writes_shared_build : c.writes_single_build);

  Bytes expected = before;
  // Without a write the file must equal the old bytes even where the mode in memory changed, as
  // with 2 stored and 0x0A in memory.
  if (writes > 0) put_u16le(expected.data() + hdr_offset::mode, c.in_memory);
  EXPECT_EQ(fixture::read_all(path), expected);
}

// A variable-length file gains bit 0x04: 0x32 given becomes 0x36, which costs one write if 0x32
// was stored and none if 0x36 was. Read-only opens drop the shared bit, so 9 becomes 8 and 0x0B
// becomes 0x0A, and they leave the disk alone.
TOBRAX_ENGINE_CASES(
    ModeAtOpen,
    ::testing::Values(
        // the mode word alone, in either build, whatever the mode
        ModeCase{"data_shared", Kind::data, 0, 3, 3, 1, 1},
        ModeCase{"index_shared", Kind::index3, 0, 3, 3, 1, 1},
        ModeCase{"index_permanent", Kind::index3, 0, 2, 2, 1, 1},
        ModeCase{"variable_gets_0x04", Kind::variable, 0x32, 0x32, 0x36, 1, 1},
        ModeCase{"variable_already_0x36", Kind::variable, 0x36, 0x32, 0x36, 0, 0},
        ModeCase{"same_mode", Kind::data, 3, 3, 3, 0, 0},
        ModeCase{"read_only_memory_only", Kind::data, 2, 0x0A, 0x0A, 0, 0},
        ModeCase{"read_only_drops_shared", Kind::data, 2, 9, 8, 0, 0},
        ModeCase{"index_read_only", Kind::index3, 0, 0x0B, 0x0A, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& p) { return p.param.name; });

// Another node changes the header block on disk (a new root, a new logical
// end) after this engine read it: the mode word written afterwards leaves
// those changes standing.
TEST_P(HeaderTest, ModeWriteKeepsWhatAnotherProgramChanged) {
  if (others_shut_out(0x32)) GTEST_SKIP() << fixture::kOthersShutOut;
  ASSERT_EQ(open_index(fixture::index_headers(3), 0x32), 0);
  Bytes root(4);
  put_u32le(root.data(), 0x4321);
  fixture::patch(index_path(), hdr_offset::root, root);
  // Member 2's header starts at byte 2 * 64 = 128, so the changes lie in two different headers of
  // the block.
  fixture::patch(index_path(), 2 * 64 + hdr_offset::logical_end, root);
  const Bytes changed = fixture::read_all(index_path());
  // Changes the image in memory only. That image still holds the old root, so writing it out whole
  // would undo the patches above.
  hdr_set_mode(e.file_controls[0].header, 0x33);
  EXPECT_EQ(hdr_write_mode(e, e.file_controls[0]), 0);
  Bytes expected = changed;
  put_u16le(expected.data() + hdr_offset::mode, 0x33);
  EXPECT_EQ(fixture::read_all(index_path()), expected);
}

// The header stores mode 0 and the open asks for 2, so a mode write is due, and its failure has to
// fail the open with 37.
TEST_P(HeaderTest, FailedModeWriteFailsTheOpen) {
  HeaderFields h = fixture::data_header();
  h.mode = 0;
  // Armed before open_data lays down the image, so the first host write it meets must be the
  // engine's mode write, not the file writer's.
  host::fault_arm(host::Op::write, 1, 28);
  const long closes = host_calls(host::Op::close, [&] { EXPECT_EQ(open_data(h, 2), 37); });
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(all_slots_free());
}

// ---------------------------------------------------------------------------
// Writing a whole block back.

TEST_P(HeaderTest, BlockIsWrittenFromTheImagesOneHeaderEach) {
  // Opened at slot 4, the file uses slots 4 to 7. Starting away from 0 shows that the block is
  // found from the slot's own file and not from the start of the table.
  if (others_shut_out(0)) GTEST_SKIP() << fixture::kOthersShutOut;
  ASSERT_EQ(open_index(fixture::index_headers(3), 0, 4), 0);
  e.file_controls[6].header[19] = 0x77;  // a reserved byte of member 2
  e.file_controls[4].header[12] = 0x55;  // and of the own header
  Bytes expected;
  for (int f = 4; f <= 7; ++f) {
    const Bytes image = fixture::header_image(static_cast<int16_t>(f));
    expected.insert(expected.end(), image.begin(), image.end());
  }
  // Slot 6 holds member 2, yet the write has to begin at the own header in slot 4 and cover all
  // four headers.
  const long writes = host_calls(host::Op::write, [&] {
    EXPECT_EQ(hdr_write(e, e.file_controls[6]), 0);  // any slot of the file
  });
  EXPECT_EQ(writes, 4);
  const Bytes file = fixture::read_all(index_path());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 256), expected);
}

// The second write fails, so the own header is already on disk while member 1 keeps its old byte
// at 64 + 12 = 76. Nothing is rolled back, and the count of 2 includes the failed write, so member
// 2 is not tried.
TEST_P(HeaderTest, BlockWriteStopsAtTheFirstFailure) {
  if (others_shut_out(0)) GTEST_SKIP() << fixture::kOthersShutOut;
  ASSERT_EQ(open_index(fixture::index_headers(2), 0), 0);
  e.file_controls[0].header[12] = 0x55;
  e.file_controls[1].header[12] = 0x66;
  host::fault_arm(host::Op::write, 2, 28);
  const long writes = host_calls(host::Op::write, [&] {
    EXPECT_EQ(hdr_write(e, e.file_controls[0]), 37);
  });
  EXPECT_EQ(writes, 2);
  const Bytes file = fixture::read_all(index_path());
  EXPECT_EQ(file[12], 0x55);
  EXPECT_EQ(file[64 + 12], 0);
}

// ---------------------------------------------------------------------------
// Re-reading the headers of an open file.

class RereadFixture : public HeaderTestFixture {
 protected:
  // The tests built on this change the file beside the engine, so the skip stands before the open.
  // A skip in SetUp keeps the test body from running.
  void SetUp() override {
    HeaderTestFixture::SetUp();
    if (others_shut_out(0)) GTEST_SKIP() << fixture::kOthersShutOut;
    ASSERT_EQ(open_index(fixture::index_headers(3), 0), 0);
  }
  // Copies the own header and its three members from slots 0 to 3. Being copies, they can be
  // compared after a failed re-read to find even a partly replaced block.
  std::vector<Bytes> images() const {
    std::vector<Bytes> all;
    for (int16_t f = 0; f <= 3; ++f) all.push_back(fixture::header_image(f));
    return all;
  }
};

using Reread = test_support::VariantOf<RereadFixture>;

TEST_P(Reread, BringsInWhatChangedOnDisk) {
  Bytes root(4);
  put_u32le(root.data(), 0x1234);
  fixture::patch(index_path(), 2 * 64 + hdr_offset::root, root);
  fixture::patch(index_path(), hdr_offset::update_flag, {1});  // not checked
  EXPECT_EQ(hdr_read(e, e.file_controls[0]), 0);
  EXPECT_EQ(hdr_root(e.file_controls[2].header), 0x1234);
  // An update flag of 1 makes an open fail with 14, but a re-read takes it in and leaves the file
  // open.
  EXPECT_EQ(hdr_update_flag(e.file_controls[0].header), 1);
  EXPECT_EQ(e.file_controls[0].status, 'y');
}

// Another node's open writes its own mode word to disk; this engine's open
// mode stays what it opened the file with.
TEST_P(Reread, KeepsThisEnginesOpenMode) {
  // Flipping bit 0 makes the mode word on disk differ from the one in memory, whatever mode the
  // open left there.
  const uint16_t opened_with = hdr_mode(e.file_controls[0].header);
  fixture::patch(index_path(), hdr_offset::mode,
                 {static_cast<uint8_t>(opened_with ^ 0x01), 0x40});
  EXPECT_EQ(hdr_read(e, e.file_controls[0]), 0);
  EXPECT_EQ(hdr_mode(e.file_controls[0].header), opened_with);
}

struct ShapeCase {
  const char* name;
  // Counted from the start of the file: a field of member m lies at m * 64 plus its offset within
  // the header.
  int offset;
  Bytes bytes;
  int16_t code;
};

class RereadShape : public test_support::VariantAndCaseOf<RereadFixture, ShapeCase> {};

// All four images are compared, so a fault found in the last member may not leave the headers
// before it already replaced. The new block has to be judged as a whole before any image changes.
TEST_P(RereadShape, RefusedAndEveryImageKept) {
  const ShapeCase c = the_case();
  const std::vector<Bytes> before = images();
  fixture::patch(index_path(), static_cast<uint64_t>(c.offset), c.bytes);
  EXPECT_EQ(hdr_read(e, e.file_controls[0]), c.code);
  EXPECT_EQ(e.file_error, c.code);
  EXPECT_EQ(images(), before);
}

// Values are stored low byte first: {0x01, 0x04} is 0x0401 = 1025, one above the node size limit,
// and {0xFF, 0xFF} is key length -1. A member count of 2 would pass at open, but here it gives 23
// because the file was opened with three members and holds their slots.
TOBRAX_ENGINE_CASES(
    RereadShape,
    ::testing::Values(ShapeCase{"file_type", 10, {0, 0}, 13},
                      ShapeCase{"node_size", 2, {0x01, 0x04}, 40},
                      ShapeCase{"magic", 0, {0x62, 0}, 43},
                      ShapeCase{"own_key_length", 58, {0xFF, 0xFF}, 45},
                      ShapeCase{"member_key_length", 3 * 64 + 58, {65, 0}, 45},
                      ShapeCase{"member_count", 60, {2, 0}, 23},
                      ShapeCase{"own_number", 62, {1, 0}, 23},
                      ShapeCase{"member_number", 2 * 64 + 62, {3, 0}, 23}),
    [](const ::testing::TestParamInfo<ShapeCase>& p) { return p.param.name; });

TEST_P(Reread, ShortFileKeepsEveryImage) {
  const std::vector<Bytes> before = images();
  // A member header changed and then the file cut inside the last one.
  Bytes file = fixture::read_all(index_path());
  // Member 1 is still complete in the shortened file, so its new root would show up in memory if
  // images were replaced one by one as they are read.
  file[64 + hdr_offset::root] = 9;
  // 202 bytes: the own header and members 1 and 2 are whole, and member 3 has only ten of its 64
  // bytes.
  file.resize(3 * 64 + 10);
  fixture::write_bytes(index_path(), file);
  EXPECT_EQ(hdr_read(e, e.file_controls[0]), 36);
  EXPECT_EQ(images(), before);
}

TOBRAX_ENGINE_TESTS(HeaderTest);
TOBRAX_ENGINE_TESTS(Reread);

}  // namespace
