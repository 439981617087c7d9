// Opening and closing file sets: numbering, the checks of a definition, the
// per-index tables, unwinding, closing one file and closing everything.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "isam/file_header.h"
#include "isam/file_layer.h"
#include "isam/file_set.h"
#include "isam/node_format.h"
#include "tests/isam/open_fixture.h"

namespace {

using fixture::Bytes;
using fixture::host_calls;

// A segment is given as offset, length and mode.
const KeySegment kNameSegment[] = {{0, 8, 0}};
// The lengths add up to 5 * 1 + 3 = 8, which matches a key length of 8 and leaves the number of
// segments as the one thing wrong.
const KeySegment kSixSegments[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                   {3, 1, 0}, {4, 1, 0}, {5, 3, 0}};

// A unique key of 8 bytes over one segment of 8, which passes the checks as it stands; tests spoil
// or replace single fields of it.
IsamIndexDef index_def() { return {8, 0, 0, 0, ' ', 1, kNameSegment, "NAME"}; }

// Tests write files with write_set, describe them with def and may then edit indexes_ before
// calling isam_open_set, because the definition points into that vector.
class SetTestFixture : public fixture::EngineTest {
 protected:
  std::string base(const std::string& name) const { return dir.file(name); }

  // BASE.DAT, and BASE.IDX with `members` further members unless negative.
  void write_set(const std::string& name, int members) {
    fixture::write_image(base(name) + ".DAT", fixture::data_image(fixture::data_header()));
    if (members >= 0) {
      fixture::write_image(base(name) + ".IDX",
                           fixture::index_image(fixture::index_headers(
                               static_cast<int16_t>(members))));
    }
  }

  // The definition borrows its name from names_ and its indexes from indexes_. The next call
  // refills indexes_, so open a set with indexes before describing another one.
  IsamFileDef def(const std::string& name, int16_t file_number, int16_t index_count) {
    names_.push_back(base(name));
    // A negative count would turn into a huge size here, so it becomes an empty vector; the
    // definition itself still carries the negative value.
    indexes_.assign(static_cast<size_t>(index_count > 0 ? index_count : 0), index_def());
    return {names_.back().c_str(), file_number, 128, 0, 0, index_count, 0, 0,
            indexes_.data(), "FIRST", "LAST", 77};
  }

  // Marks slots as taken without opening anything. The caller has to set them back to 'n', as
  // there is no real file behind them.
  void set_busy(int first, int last, char status) {
    for (int f = first; f <= last; ++f) e.file_controls[f].status = status;
  }

  // A deque does not move its elements on push_back, so the c_str pointers already handed out in
  // definitions stay valid.
  std::deque<std::string> names_;  // base names stay where they are
  std::vector<IsamIndexDef> indexes_;
};

using SetTest = test_support::VariantOf<SetTestFixture>;

TEST_P(SetTest, LockSetThenUserSetNumbering) {
  write_set("DUMMYLOK", -1);
  write_set("USERS", 3);
  IsamFileDef lock = def("DUMMYLOK", 0, 0);
  ASSERT_EQ(isam_open_set(e, lock), 0);
  EXPECT_EQ(lock.assigned_number, 0);
  // File number -1 lets the engine choose. Slot 0 is taken by the lock file, so the data file gets
  // 1 and its four indexes get 2 to 5.
  IsamFileDef users = def("USERS", -1, 4);
  ASSERT_EQ(isam_open_set(e, users), 0);
  EXPECT_EQ(users.assigned_number, 1);
  EXPECT_EQ(e.isam_error, 0);

  for (int f = 0; f <= 5; ++f) EXPECT_EQ(e.file_controls[f].status, 'y') << f;
  EXPECT_EQ(e.file_controls[6].status, 'n');
  // The mark 3 stands at the slots of the three physical files. Slots 3 to 5 are further members
  // of the index file at slot 2: they are open, but have no mark and no handle of their own.
  const int16_t marks[] = {3, 3, 3, 0, 0, 0};
  for (int f = 0; f <= 5; ++f) EXPECT_EQ(e.set_open[f], marks[f]) << f;
  // The two tables mirror each other: index_list leads from the data file to its index numbers,
  // index_owner from an index number back to the data file. The list ends with -1.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e.index_list[1][i], 2 + i);
    EXPECT_EQ(e.index_owner[2 + i], 1);
    EXPECT_EQ(e.file_controls[2 + i].own_number, 2 + i);
  }
  EXPECT_EQ(e.index_list[1][4], -1);
  EXPECT_EQ(e.index_list[0][0], -1);
  EXPECT_EQ(e.file_controls[3].os_handle, -1);
}

// error_file is the slot tried plus one, not the busy slot: a request for 1 that fails because
// slot 3 is taken reports 2.
struct BusyCase {
  const char* name;
  int busy_first, busy_last;  // -1: none
  int16_t file_number, index_count;
  int16_t error_file;
};

class NoFreeRun : public test_support::VariantAndCaseOf<SetTestFixture, BusyCase> {};

TEST_P(NoFreeRun, Fails46BeforeAnyFileIsTouched) {
  const BusyCase c = the_case();
  if (c.busy_first >= 0) set_busy(c.busy_first, c.busy_last, 'y');
  IsamFileDef d = def("USERS", c.file_number, c.index_count);
  // The whole run is checked against the table first, so no file needs to exist for these cases.
  const long opens = host_calls(host::Op::open, [&] { EXPECT_EQ(isam_open_set(e, d), 46); });
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(e.isam_error, 46);
  EXPECT_EQ(e.isam_error_file, c.error_file);
  EXPECT_EQ(d.assigned_number, -1);
  if (c.busy_first >= 0) set_busy(c.busy_first, c.busy_last, 'n');
}

// In no_candidate the count of 11 is also out of range, yet the result is 46 and not 107: the
// search for a free run comes before the check of the count.
TOBRAX_ENGINE_CASES(
    NoFreeRun,
    ::testing::Values(
        // the last candidate is 12 - 4 - 3 = 5, although 6..10 are free
        BusyCase{"highest_slots_kept", 0, 5, -1, 4, 6},
        BusyCase{"requested_busy", 0, 0, 0, 0, 1},
        BusyCase{"requested_run_busy", 3, 3, 1, 4, 2},
        BusyCase{"no_candidate", -1, -1, -1, 11, 0},
        BusyCase{"run_past_table", -1, -1, 10, 4, 11},
        BusyCase{"number_past_table", -1, -1, 12, 0, 13}),
    [](const ::testing::TestParamInfo<BusyCase>& p) { return p.param.name; });

TEST_P(SetTest, IndexCountOutOfRangeFails107) {
  // Slot 0 is requested, so a run of 1 + 11 slots just fits the table of 12 and the check of the
  // count is reached.
  for (const int16_t count : {11, -1}) {
    IsamFileDef d = def("USERS", 0, count);
    const long opens = host_calls(host::Op::open, [&] { EXPECT_EQ(isam_open_set(e, d), 107); });
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(e.isam_error_file, 0);
  }
}

TEST_P(SetTest, BaseNameOfSixtyCharactersFails12) {
  const std::string prefix = dir.path() + "/";
  // The directory name differs from run to run, so the file name is padded to reach exactly 59
  // characters in total; the prefix must not be longer than that.
  const std::string fits = prefix + std::string(59 - prefix.size(), 'B');
  ASSERT_EQ(fits.size(), 59u);
  fixture::write_image(fits + ".DAT", fixture::data_image(fixture::data_header()));
  // Pushed before def adds its own name, so names_.front() is this one. The name def makes from
  // "X" is replaced below.
  names_.push_back(fits);
  IsamFileDef d = def("X", 3, 0);
  d.base_name = names_.front().c_str();
  EXPECT_EQ(isam_open_set(e, d), 0);
  EXPECT_STREQ(e.file_controls[3].path, (fits + ".DAT").c_str());

  const std::string too_long = fits + "B";
  IsamFileDef longer = def("X", 5, 0);
  longer.base_name = too_long.c_str();
  const long opens = host_calls(host::Op::open, [&] { EXPECT_EQ(isam_open_set(e, longer), 12); });
  // The length is checked before any open, so slot 5 stays closed and no file has to be there.
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(e.isam_error_file, 5);
  EXPECT_EQ(e.file_controls[5].status, 'n');
}

TEST_P(SetTest, MissingDataFileFails12OnTheDataFile) {
  IsamFileDef d = def("NONE", 2, 1);
  EXPECT_EQ(isam_open_set(e, d), 12);
  EXPECT_EQ(e.isam_error_file, 2);
  EXPECT_EQ(d.assigned_number, -1);
}

TEST_P(SetTest, MissingIndexFileClosesTheDataFile) {
  write_set("USERS", -1);
  IsamFileDef d = def("USERS", 2, 1);
  // The data file is already open at slot 2 when the index file at slot 3 fails, so the one close
  // counted is the unwinding of the data file. That close resets file_error, and the cause remains
  // in the returned 12.
  const long closes = host_calls(host::Op::close, [&] { EXPECT_EQ(isam_open_set(e, d), 12); });
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(e.isam_error_file, 3);
  EXPECT_EQ(e.file_error, 0) << "what closing the data file left";
  EXPECT_EQ(e.file_controls[2].status, 'n');
  EXPECT_EQ(e.set_open[2], 0);
}

TEST_P(SetTest, WrongMemberCountFails124AndUnwinds) {
  // Two further members make three indexes in the file, while the definition names four. The
  // mismatch shows up when both files are open, hence two closes.
  write_set("USERS", 2);
  IsamFileDef d = def("USERS", -1, 4);
  const long closes = host_calls(host::Op::close, [&] { EXPECT_EQ(isam_open_set(e, d), 124); });
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(e.isam_error_file, 0);
  EXPECT_EQ(d.assigned_number, -1);
  for (int f = 0; f <= 3; ++f) {
    EXPECT_EQ(e.file_controls[f].status, 'n');
    EXPECT_EQ(e.set_open[f], 0);
  }
}

TEST_P(SetTest, MoreMembersThanNamedReachingABusySlotFails46) {
  write_set("USERS", 2);  // members 1 and 2 would take slots 2 and 3
  // The definition names one index, so the first search looks at slots 0 and 1 and finds them
  // free. Slot 3 matters once the index file has told how many members it has.
  set_busy(3, 3, 'y');
  // The error is reported on slot 1, where the index file would stand, and the data file opened at
  // slot 0 is closed again.
  IsamFileDef d = def("USERS", 0, 1);
  EXPECT_EQ(isam_open_set(e, d), 46);
  EXPECT_EQ(e.isam_error_file, 1);
  EXPECT_EQ(e.file_controls[0].status, 'n');
  set_busy(3, 3, 'n');
}

TEST_P(SetTest, SixSegmentsInTheThirdIndexFails109) {
  write_set("USERS", 3);
  IsamFileDef d = def("USERS", 0, 4);
  indexes_[2].segment_count = 6;
  indexes_[2].segments = kSixSegments;
  indexes_[2].key_length = 8;
  // Both files are open by the time the segments are checked, and both are closed again.
  const long closes = host_calls(host::Op::close, [&] { EXPECT_EQ(isam_open_set(e, d), 109); });
  EXPECT_EQ(closes, 2);
  // The third index has number 0 + 1 + 2 = 3.
  EXPECT_EQ(e.isam_error_file, 3);
  // Unwinding does not clear index_owner, so an entry there is no sign that the file is open;
  // status and set_open are.
  EXPECT_EQ(e.index_owner[1], 0);  // indexes 0 and 1 stay written
  EXPECT_EQ(e.index_owner[2], 0);
  EXPECT_EQ(e.index_owner[3], -1);
  EXPECT_EQ(d.assigned_number, -1);
  EXPECT_EQ(e.set_open[0], 0);
  EXPECT_EQ(e.set_open[1], 0);
  EXPECT_EQ(e.file_controls[1].status, 'n');
}

TEST_P(SetTest, NegativeSegmentCountFails109) {
  write_set("USERS", 0);
  IsamFileDef d = def("USERS", 0, 1);
  indexes_[0].segment_count = -1;
  EXPECT_EQ(isam_open_set(e, d), 109);
  EXPECT_EQ(e.isam_error_file, 1);
}

struct LengthCase {
  const char* name;
  int16_t duplicates;
  int16_t key_length;  // the segments of index 1 total 8
  int16_t code;
};

// A key must be as long as its segments, plus four bytes when duplicates is 1. With segments of 8
// that makes 12 for duplicates 1, and 8 for 0 and for 2.
class KeyLengthRule : public test_support::VariantAndCaseOf<SetTestFixture, LengthCase> {};

TEST_P(KeyLengthRule, SegmentsPlusSuffix) {
  const LengthCase c = the_case();
  // One further member gives the file two indexes, as many as the definition names; otherwise the
  // open would fail with 124 before the lengths matter.
  write_set("USERS", 1);
  IsamFileDef d = def("USERS", 0, 2);
  indexes_[1].duplicates = c.duplicates;
  indexes_[1].key_length = c.key_length;
  EXPECT_EQ(isam_open_set(e, d), c.code);
  if (c.code != 0) {
    EXPECT_EQ(e.isam_error_file, 2);
  }
}

TOBRAX_ENGINE_CASES(KeyLengthRule,
                    ::testing::Values(LengthCase{"DuplicatesWithSuffix", 1, 12, 0},
                                      LengthCase{"UniqueWithSuffix", 0, 12, 115},
                                      LengthCase{"UniqueWithoutSuffix", 0, 8, 0},
                                      LengthCase{"DuplicatesWithoutSuffix", 1, 8, 115},
                                      LengthCase{"DuplicatesTwoWithoutSuffix", 2, 8, 0},
                                      LengthCase{"UniqueShorterThanSegments", 0, 7, 115}),
                    test_support::CaseName());

TEST_P(SetTest, DataFileAloneOpensNoIndexFile) {
  write_set("LOCK", -1);
  IsamFileDef d = def("LOCK", 4, 0);
  const long opens = host_calls(host::Op::open, [&] { EXPECT_EQ(isam_open_set(e, d), 0); });
  // One open for the data file: with an index count of 0 no index file is looked for, and the list
  // of indexes starts with its end mark.
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(e.set_open[4], 3);
  EXPECT_EQ(e.set_open[5], 0);
  EXPECT_EQ(e.index_list[4][0], -1);
  EXPECT_EQ(e.file_controls[5].status, 'n');
}

TEST_P(SetTest, IndexTablesFollowTheDefinition) {
  write_set("USERS", 1);
  // The single segment has the 4 bytes of its key length. The second index has 6 + 4 bytes of
  // segments and duplicates 1, which adds 4 and gives its 14.
  const KeySegment serial[] = {{104, 4, 3}};
  const KeySegment two[] = {{0, 6, 0x12}, {2, 4, 5}};  // field 2 of the variable part
  // The data file takes slot 1 and the indexes 2 and 3. Key and segment tables are looked up by
  // index number, field names and the index list by data file number.
  IsamFileDef d = def("USERS", 1, 2);
  indexes_[0] = {4, 0xBEEF, 0, 1, 0x120, 1, serial, "SERIAL"};
  indexes_[1] = {14, 7, 1, 0, 'X', 2, two, "TWO"};
  ASSERT_EQ(isam_open_set(e, d), 0);

  // The offset is stored one higher than in the segment: 104 becomes 105.
  EXPECT_EQ(e.file_controls[1].serial_offset, 105);
  // The fill character is cut to its low byte, so 0x120 becomes 0x20.
  EXPECT_EQ(e.key_fill[2], 0x20);
  EXPECT_EQ(e.key_null_check[2], 1);
  EXPECT_EQ(e.key_var_segment[2], 0);
  EXPECT_EQ(e.segment_offset[2][0], 104);
  EXPECT_EQ(e.segment_length[2][0], 4);
  EXPECT_EQ(e.segment_mode[2][0], 3);
  // The entry behind the last segment is set to -1 and ends the list.
  EXPECT_EQ(e.segment_offset[2][1], -1);
  EXPECT_STREQ(e.index_names[2].name, "SERIAL");
  EXPECT_EQ(e.index_names[2].spare_word, 0xBEEF);

  EXPECT_EQ(e.key_fill[3], 'X');
  EXPECT_EQ(e.key_var_segment[3], 1);
  EXPECT_EQ(e.segment_mode[3][0], 0x12);
  EXPECT_EQ(e.segment_offset[3][1], 2);
  EXPECT_EQ(e.segment_offset[3][2], -1);
  EXPECT_STREQ(e.field_names[1].first, "FIRST");
  EXPECT_STREQ(e.field_names[1].last, "LAST");
  EXPECT_EQ(e.index_list[1][2], -1);
}

// ---------------------------------------------------------------------------
// Closing one file.

TEST_P(SetTest, CloseRefusesWhatIsNoOpenFile) {
  write_set("USERS", 2);
  // The index file is opened alone, without a data file, and fills slots 0 to 2 with its three
  // members.
  ASSERT_EQ(file_open(e, 0, (base("USERS") + ".IDX").c_str(), 0), 0);
  const struct {
    int16_t f, code;
  } cases[] = {{1, 23}, {2, 23}, {3, 26}, {-1, 22}, {12, 22}};
  for (const auto& c : cases) {
    EXPECT_EQ(file_close(e, c.f), c.code) << "file " << c.f;
    EXPECT_EQ(e.file_error, c.code);
  }
  // A refused close leaves the member open; it goes when the file at slot 0 is closed.
  EXPECT_EQ(e.file_controls[1].status, 'y');
  EXPECT_EQ(file_close(e, 0), 0);
}

// Node buffers are filled by hand here, which lets a test choose owner and changed mark freely and
// then see what file_close makes of them.
class CloseIndexFixture : public SetTestFixture {
 protected:
  static constexpr int32_t kNode = 256;

  // USERS.IDX at slot f with two members and a node of member 1 at 256.
  void open_index(int16_t f, uint16_t mode) {
    std::vector<fixture::HeaderFields> headers = fixture::index_headers(2);
    for (auto& h : headers) h.mode = mode;
    tools::NodeContent node;
    node.member = 1;
    tools::FileImage image =
        tools::index_file_image(headers, fixture::small_shape(), {{kNode, node}});
    path_ = base("USERS") + ".IDX";
    fixture::write_image(path_, image);
    ASSERT_EQ(file_open(e, f, path_.c_str(), mode), 0);
  }
  // Buffer b holding the node at 256 as the file has it, for index file
  // number `file`.
  NodeBuffer& hold(int b, int16_t file, char changed) {
    NodeBuffer& buffer = e.node_buffers[b];
    // This reads the file by its path while the engine has it open, so tests calling hold skip
    // modes that shut others out.
    const Bytes disk = fixture::read_all(path_);
    std::copy(disk.begin() + kNode, disk.begin() + kNode + 128, buffer.image);
    buffer.node_file = file;
    buffer.node_position = kNode;
    buffer.changed = changed;
    // Decoded from the image just copied, so that header and image agree until a test changes one
    // of them.
    buffer.header = decode_node_header(buffer.image);
    return buffer;
  }

  std::string path_;
};

using CloseIndex = test_support::VariantOf<CloseIndexFixture>;

TEST_P(CloseIndex, ReleasesItsBuffersAndWritesNothing) {
  if (others_shut_out(0)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(3, 0);
  // The file opened at slot 3 has numbers 3, 4 and 5, so the buffers for 4 and 3 must be released,
  // and the one for 6 must be left alone.
  hold(2, 4, 'n');
  hold(5, 3, 'n');
  hold(7, 6, 'n');  // not a number of this file
  const Bytes before = fixture::read_all(path_);
  long writes = 0;
  // The counts are nested so that one single close is measured for both closes and writes.
  const long closes = host_calls(host::Op::close, [&] {
    writes = host_calls(host::Op::write, [this] { EXPECT_EQ(file_close(e, 3), 0); });
  });
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(e.node_buffers[2].node_file, -1);
  EXPECT_EQ(e.node_buffers[5].node_file, -1);
  EXPECT_EQ(e.node_buffers[7].node_file, 6);
  for (int f = 3; f <= 5; ++f) EXPECT_EQ(e.file_controls[f].status, 'n');
  EXPECT_EQ(fixture::read_all(path_), before);
}

TEST_P(CloseIndex, ChangedBufferWithFlagClearIsFatal) {
  if (others_shut_out(0)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(0, 0);
  // A changed node while the update flag in the file header is clear contradicts itself, and the
  // close stops fatally instead of writing or dropping the node silently.
  hold(4, 1, 'y');
  EXPECT_EQ(fixture::fatal_stop_of([this] { file_close(e, 0); }), 206);
  EXPECT_EQ(e.node_buffers[4].node_file, -1);
  // The buffer was released before the stop, so the second close finds no changed node and goes
  // through.
  EXPECT_EQ(file_close(e, 0), 0);
}

class CloseWithFlag : public test_support::VariantAndCaseOf<CloseIndexFixture, uint16_t> {};

TEST_P(CloseWithFlag, WritesTheNodeThenTheHeaders) {
  const uint16_t mode = the_case();
  if (others_shut_out(mode)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(0, mode);
  NodeBuffer& buffer = hold(0, 1, 'y');
  // Changed in the decoded header alone, not in the image. The bytes 02 01 expected at offset 8 of
  // the node show that the header is encoded back into the image before the write.
  buffer.header.entry_count = 0x0102;
  buffer.image[40] = 0xAB;
  hdr_set_update_flag(e.file_controls[0].header, 1);  // as a re-read brings it in
  e.file_controls[0].header[12] = 0x55;               // shows a header write
  Bytes expected = fixture::read_all(path_);
  expected[kNode + 8] = 0x02;
  expected[kNode + 9] = 0x01;
  expected[kNode + 40] = 0xAB;
  // In the shared build a file opened shared does not get its headers written on close, so byte 12
  // keeps its value on disk.
  const bool header_written = !(shared_access() && (mode & shared) != 0);
  if (header_written) expected[12] = 0x55;  // the flag on disk was 0 already

  EXPECT_EQ(file_close(e, 0), 0);
  EXPECT_EQ(fixture::read_all(path_), expected);
  EXPECT_EQ(e.node_buffers[0].node_file, -1);
}

TOBRAX_ENGINE_CASES(CloseWithFlag, ::testing::Values(permanent, shared | permanent),
                    fixture::mode_name);

TEST_P(CloseIndex, FailedHeaderWriteStillClosesTheHandle) {
  open_index(0, 2);
  hdr_set_update_flag(e.file_controls[0].header, 1);
  // No buffer is held, so the first write of the close is a header write.
  host::fault_arm(host::Op::write, 1, 28);
  // The write error is returned, yet the handle is closed and the slot freed, so this close cannot
  // be repeated, unlike one that fails on a node.
  const long closes = host_calls(host::Op::close, [this] { EXPECT_EQ(file_close(e, 0), 37); });
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(e.file_controls[0].status, 'n');
}

TEST_P(CloseIndex, FailedNodeWriteLeavesTheFileOpen) {
  if (others_shut_out(2)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(0, 2);
  // Without the flag the changed buffer would end in the fatal stop 206 instead of a write.
  hdr_set_update_flag(e.file_controls[0].header, 1);
  hold(0, 0, 'n');
  hold(1, 1, 'y');
  hold(2, 2, 'n');
  // Buffers are examined in ascending order: 0 is released, 1 fails to be written and keeps its
  // node, 2 is not reached.
  host::fault_arm(host::Op::write, 1, 28);
  EXPECT_EQ(file_close(e, 0), 37);
  EXPECT_EQ(e.file_controls[0].status, 'y');
  EXPECT_EQ(e.node_buffers[0].node_file, -1) << "examined before the failure";
  EXPECT_EQ(e.node_buffers[1].node_file, 1);
  EXPECT_EQ(e.node_buffers[2].node_file, 2);
  host::fault_disarm();
  // As the file and the unwritten node were kept, the same close can be repeated once writing
  // works again.
  EXPECT_EQ(file_close(e, 0), 0);
}

// ---------------------------------------------------------------------------
// Closing everything.

class CloseAll : public test_support::VariantOf<test_support::VariantFixture> {};

TEST_P(CloseAll, HarmlessBeforeStartAndTwice) {
  Engine& e = test_support::test_engine();
  engine_init(e, variant(), test_fatal_hooks());
  isam_close_all(e);
  // The stale 99 shows that closing resets file_error even when there is nothing to close.
  e.file_error = 99;
  EXPECT_EQ(isam_close_all(e), 0);
  EXPECT_EQ(e.file_error, 0);
  e.file_error = 99;
  EXPECT_EQ(isam_close_all(e), 0);
  EXPECT_EQ(e.file_error, 0);
}

TEST_P(SetTest, CloseAllGoesOnAfterAFailureAndReleasesTheTables) {
  write_set("DUMMYLOK", -1);
  write_set("USERS", 1);
  IsamFileDef lock = def("DUMMYLOK", 0, 0);
  ASSERT_EQ(isam_open_set(e, lock), 0);
  IsamFileDef users = def("USERS", -1, 2);
  ASSERT_EQ(isam_open_set(e, users), 0);

  // Three handles are open: the lock file and the data and index files of USERS. The first close
  // fails, the other two are still made, and the result keeps the 24 with file 0 as the culprit.
  host::fault_arm(host::Op::close, 1, 5);
  const long closes = host_calls(host::Op::close, [this] { EXPECT_EQ(isam_close_all(e), 24); });
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(e.isam_error, 24);
  EXPECT_EQ(e.isam_error_file, 0);
  // The tables are released despite the failure, so no slot may be touched from here on; set_open
  // can still be read because it is not among them.
  EXPECT_EQ(e.file_controls, nullptr);
  EXPECT_EQ(e.node_buffers, nullptr);
  EXPECT_EQ(e.node_area, nullptr);
  EXPECT_EQ(e.file_count, 0);
  EXPECT_EQ(e.set_open[0], 3) << "the failed file keeps its mark";
  EXPECT_EQ(e.set_open[1], 0);
  EXPECT_EQ(e.set_open[2], 0);
}

TOBRAX_ENGINE_TESTS(SetTest);
TOBRAX_ENGINE_TESTS(CloseIndex);
TOBRAX_ENGINE_TESTS(CloseAll);

}  // namespace
