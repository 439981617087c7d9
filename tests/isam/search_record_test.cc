// The record read after the search: the position checks, the deleted mark,
// the shared-access build's re-reads and key re-check, and which file the
// error variables name.
#include <gtest/gtest.h>

#include "host/fault_injection.h"
#include "tests/isam/search_retrieve_fixture.h"

namespace search_test {
namespace {

// A failed read names the index while the search runs (the header re-read
// or a node), and the data file once the record itself is read.
TEST_P(Retrieve, ReadFaultsNameTheFileBeingRead) {
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  host::fault_arm(host::Op::read, 1, 0);  // the first read comes up short
  EXPECT_EQ(retrieve(k("F")), 36);
  EXPECT_EQ(e.isam_error_file, set.key_number());
  EXPECT_TRUE(buffer_untouched());

  host::fault_disarm();
  ASSERT_EQ(retrieve(k("F")), 0);
  host::fault_disarm();
  ASSERT_EQ(retrieve(k("F")), 0);
  const long reads = host::fault_calls(host::Op::read);  // the record's is the last
  host::fault_arm(host::Op::read, reads, 0);
  EXPECT_EQ(retrieve(k("F")), 36);
  EXPECT_EQ(e.isam_error_file, set.data_file());
}

TEST_P(Retrieve, NoRecordBuffer) {
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  const Bytes key = k("B");
  EXPECT_EQ(isam_retrieve_exact(e, set.key_number(), key.data(), nullptr), 33);
  EXPECT_EQ(e.isam_error_file, set.data_file());
}

TEST_P(Retrieve, RecordPositionZeroAndBeyondTheEnd) {
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  buffer.assign(kRecordLength, kUntouched);
  const int16_t data = set.data_file();
  EXPECT_EQ(data_read(e, data, 0, buffer.data()), 29);
  EXPECT_EQ(isam_read_at(e, data, set.key_number(), 0, buffer.data()), 29);
  EXPECT_EQ(e.isam_error_file, data);
  const int32_t end = hdr_logical_end(e.file_controls[data].header);
  EXPECT_EQ(data_check_position(e, e.file_controls[data], end), 0);
  EXPECT_EQ(data_check_position(e, e.file_controls[data], end + 1), 30);
  EXPECT_EQ(e.file_error, 30);
  EXPECT_TRUE(buffer_untouched());
}

// An index entry names a record behind the data file's end as the header told
// it at open. When another program then adds the record, only the
// shared-access build, which reads the header again, finds it.
TEST_P(Retrieve, RecordAddedAfterTheOpenIsFoundByReReadingTheHeader) {
  set.nodes = {{256, leaf({{pos(1), k("B")}, {pos(5), k("J")}}, kFF)}};
  set.root = 256;
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("J")), 30);
  EXPECT_EQ(e.isam_error_file, set.data_file());
  EXPECT_TRUE(buffer_untouched());

  const Bytes added = record("J", '5');
  patch(set.dat_path(), pos(5), added);
  Bytes end(4);
  put_u32le(end.data(), pos(5) + kRecordLength - 1);
  patch(set.dat_path(), 28, end);  // hdr_logical_end
  if (shared_access()) {
    EXPECT_EQ(retrieve(k("J")), 0);
    EXPECT_EQ(buffer, added);
  } else {
    EXPECT_EQ(retrieve(k("J")), 30);
    EXPECT_TRUE(buffer_untouched());
  }
}

TEST_P(Retrieve, DeletedRecordIsRefusedAndLeftInTheBuffer) {
  set.records[1] = record("D", '2', 0xFF);
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("D")), shared_access() ? 160 : 114);
  EXPECT_EQ(e.isam_error_file, set.data_file());
  EXPECT_EQ(buffer, set.records[1]);
  EXPECT_EQ(e.current_record[set.data_file()], 0);
  // The next success clears both error variables.
  EXPECT_EQ(retrieve(k("B")), 0);
  EXPECT_EQ(e.isam_error, 0);
  EXPECT_EQ(e.isam_error_file, 0);
}

TEST_P(Retrieve, DeletedMarkCountsOnlyInFixedLengthFiles) {
  set.records[1] = record("D", '2', 0xFF);
  two_level_tree();
  set.write();
  patch(set.dat_path(), 10, Bytes{2, 0});  // hdr_file_type: variable length
  ASSERT_EQ(set.open_written(), 0);
  EXPECT_EQ(retrieve(k("D")), 0);
  EXPECT_EQ(buffer, set.records[1]);
}

// The record at the position found now carries another key: only the
// shared-access build builds the key again and notices.
TEST_P(Retrieve, RecordWhoseKeyChangedIsRefusedInTheSharedBuild) {
  set.records[2] = record("G", '3');  // the index still says F
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("F")), shared_access() ? 160 : 0);
  EXPECT_EQ(e.isam_error_file, shared_access() ? set.data_file() : 0);
  EXPECT_EQ(buffer, set.records[2]);
}

TEST_P(Retrieve, IndexOverTheVariableLengthPartIsNotReChecked) {
  set.records[2] = record("G", '3');
  set.segments = {{0, 4, 4}};  // field 0 of the variable-length part
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("F")), 0);
  EXPECT_EQ(buffer, set.records[2]);
}

// A shared index file's header is read again before each search, so a root
// that another program moved is followed; the single-user build keeps the
// root it read at open.
TEST_P(Retrieve, SearchStartsFromTheRootOnDiskInTheSharedBuild) {
  set.records[1] = record("B", '2');
  set.nodes = {{256, leaf({{pos(1), k("B")}}, kFF)}, {384, leaf({{pos(2), k("B")}}, kFF)}};
  set.root = 256;
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("B")), 0);
  EXPECT_EQ(buffer, set.records[0]);
  Bytes root(4);
  put_u32le(root.data(), 384);
  patch(set.idx_path(), 40, root);  // hdr_root
  EXPECT_EQ(retrieve(k("B")), 0);
  EXPECT_EQ(buffer, set.records[shared_access() ? 1 : 0]);
}

}  // namespace
}  // namespace search_test
