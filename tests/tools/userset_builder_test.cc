// Built user file sets, read back from disk by the test's own reader.
#include "tools/userset_builder.h"

#include <gtest/gtest.h>

#include "tests/tools/built_set.h"
#include "tests/tools/set_reader.h"

namespace {

using built_set::ScratchDir;
using set_reader::Bytes;
using tools::HeaderFields;
using tools::UsersetOptions;

// The seed is fixed, so a test can work out the expected keys from the same users it hands to the
// builder.
std::vector<tools::User> synthetic(uint32_t n, uint32_t deleted_every = 0) {
  std::vector<tools::User> users;
  for (uint32_t k = 0; k < n; ++k)
    users.push_back(tools::synthetic_user(k, {.seed = 1, .deleted_every = deleted_every}));
  return users;
}

// A file set read back from disk: the decoded headers beside the raw bytes, so that tests can
// check both the header fields and what lies at a given offset.
struct Read {
  HeaderFields data;
  std::vector<HeaderFields> members;
  Bytes dat;
  Bytes idx;
};

// The data file starts with one 64-byte header; the index file starts with four, at 0, 64, 128 and
// 192, one for each user index.
Read read_set(const ScratchDir& dir, const std::string& base) {
  Read r;
  r.dat = set_reader::read_file(dir.file(base + ".DAT"));
  r.idx = set_reader::read_file(dir.file(base + ".IDX"));
  r.data = tools::decode_header(r.dat.data());
  for (int i = 0; i < 4; ++i) r.members.push_back(tools::decode_header(&r.idx[64 * i]));
  return r;
}

// One parameter set for BuiltTrees; the name becomes the last part of the test's name.
struct Shape {
  const char* name;
  UsersetOptions options;
};

class BuiltTrees : public ::testing::TestWithParam<Shape> {};

// Every index of sets in each node size, compression and key order holds the
// users' keys in a well-formed B-link tree.
TEST_P(BuiltTrees, EveryIndexIsAWellFormedTree) {
  const UsersetOptions& o = GetParam().options;
  ScratchDir dir;
  const std::vector<tools::User> users = synthetic(300);
  tools::UsersetReport report;
  ASSERT_EQ(tools::build_userset(dir.file("USERS"), users, o, &report), "");
  const Read r = read_set(dir, "USERS");

  for (int i = 0; i < tools::kUserIndexCount; ++i) {
    SCOPED_TRACE(tools::user_index_name(i));
    const HeaderFields& m = r.members[i];
    EXPECT_EQ(m.member_number, i);
    EXPECT_EQ(m.node_size, o.node_size);
    // Bit 0 marks backward keys and the compression bits are kept as given, so 0x0C forward gives
    // 0x0C and an uncompressed backward index gives 1.
    EXPECT_EQ(m.key_type, o.compression | (o.backward_keys ? 1 : 0));
    // Indexed by member number. Only member 1 allows duplicates, and its 22 bytes include the
    // 4-byte suffix that tells equal keys apart.
    constexpr int16_t kKeyLengths[] = {32, 22, 15, 4};
    EXPECT_EQ(m.key_length, kKeyLengths[i]);
    EXPECT_EQ(m.duplicates, i == 1 ? 1 : 0);
    EXPECT_EQ(m.mode, o.mode);
    // The report must agree with the header decoded from disk, field for field.
    EXPECT_EQ(m, report.index_headers[i]);
    built_set::check_tree(r.idx, m, o.backward_keys,
                          built_set::expected_keys(i, users, o.backward_keys));
  }
  // The first member's header also describes the whole file: it counts the 3 members after it, and
  // its logical end is the offset of the last byte, not the size.
  EXPECT_EQ(r.members[0].file_type, 1);
  EXPECT_EQ(r.members[0].member_count, 3);
  EXPECT_EQ(r.members[0].logical_end, static_cast<int32_t>(r.idx.size() - 1));
  // A limit on entries forces a tall tree even with few users: 300 keys at 3 per node need at
  // least 100 leaves, then 34, 12, 4, 2 and 1 nodes above them.
  if (o.entries_per_node != 0) {
    EXPECT_GE(report.indexes[0].levels.size(), 4u);
  }
}

// Options not named in a shape keep their defaults. Backward keys appear only without compression,
// since the builder refuses the two together. The names must be unique and alphanumeric, because
// googletest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BuiltTrees,
    ::testing::Values(
        Shape{"plain256", {.node_size = 256}},
        Shape{"leading256", {.node_size = 256, .compression = 0x04}},
        Shape{"trailing256", {.node_size = 256, .compression = 0x08}},
        Shape{"both1024", {.node_size = 1024, .compression = 0x0C, .mode = 3}},
        Shape{"both512tall", {.node_size = 512, .compression = 0x0C, .entries_per_node = 3}},
        Shape{"backward1024", {.node_size = 1024, .backward_keys = true}},
        Shape{"backward128tall", {.node_size = 128, .backward_keys = true,
                                  .entries_per_node = 2, .mode = 0x32}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(UserRecords, FieldsAtTheirOffsetsAndHeaderConsistent) {
  ScratchDir dir;
  std::vector<tools::User> users = {
      {"john", "smith", "Johnny", 100, 42, "Austin, TX", false},
      {"Mary", "Jones", "", -1, 70000, "", true},
  };
  ASSERT_EQ(tools::build_userset(dir.file("U"), users, {.mode = 3}), "");
  const Read r = read_set(dir, "U");
  ASSERT_EQ(r.dat.size(), 64u + 2 * 414);

  // Comparing the whole record with a zero-filled one also catches stray bytes between the fields,
  // which checks of single fields would miss.
  const Bytes first(r.dat.begin() + 64, r.dat.begin() + 64 + 414);
  Bytes expected(414, 0);
  auto put = [&](size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), expected.begin() + at); };
  put(0, built_set::lookup_form("john"));
  put(16, built_set::lookup_form("smith"));
  put(32, Bytes{'J', 'o', 'h', 'n', 'n', 'y'});
  put(102, Bytes{100, 0, 1, 0, 0, 0, 42, 0, 0, 0});  // level, serial 1, calls
  put(310, Bytes{'A', 'u', 's', 't', 'i', 'n', ',', ' ', 'T', 'X'});
  EXPECT_EQ(first, expected);

  const uint8_t* second = &r.dat[64 + 414];
  // The mark takes the place of the first byte of the record, where the first name otherwise
  // starts.
  EXPECT_EQ(second[0], 0xFF);                                   // deleted mark
  EXPECT_EQ(Bytes(second + 32, second + 47), Bytes(15, ' '));  // blank handle
  // Little-endian fields at 102: level -1 as FF FF, serial 2, then calls 70000, which is
  // 0x00011170 and so is stored as 70 11 01 00.
  EXPECT_EQ(Bytes(second + 102, second + 112),
            (Bytes{0xFF, 0xFF, 2, 0, 0, 0, 0x70, 0x11, 0x01, 0x00}));

  EXPECT_EQ(r.data.file_type, 0);
  EXPECT_EQ(r.data.record_length, 414);
  EXPECT_EQ(r.data.member_count, 0);
  EXPECT_EQ(r.data.mode, 3);
  EXPECT_EQ(r.data.active_count, 1);
  // The list of deleted records starts at the second record's file position, 64 + 414 = 478. The
  // serial counts both records, the active count only the one not deleted.
  EXPECT_EQ(r.data.deleted_head, 64 + 414);
  EXPECT_EQ(r.data.serial, 2);
  EXPECT_EQ(r.data.logical_end, 64 + 2 * 414 - 1);
}

// With a from width, shorter from texts are padded with blanks to it, longer
// ones stored whole; the NUL follows either way.
TEST(UserRecords, FromPaddedToTheColumnWidth) {
  ScratchDir dir;
  const std::string longer(30, 'L');
  std::vector<tools::User> users = {
      {"ann", "lee", "", 1, 1, "Seoul", false},
      {"bob", "ray", "", 1, 1, longer, false},
  };
  ASSERT_EQ(tools::build_userset(dir.file("U"), users,
                                 {.from_width = tools::kFromColumnWidth}),
            "");
  const Read r = read_set(dir, "U");
  // Reads up to the first NUL, so a missing terminator would show up as extra text in the
  // comparison.
  auto from = [&r](size_t k) {
    const uint8_t* at = &r.dat[64 + 414 * k + tools::kFromOffset];
    return std::string(reinterpret_cast<const char*>(at));
  };
  // "Seoul" has 5 characters and gets 20 blanks, 25 in all; the 30-character text is neither
  // padded nor cut.
  EXPECT_EQ(from(0), "Seoul" + std::string(20, ' '));
  EXPECT_EQ(from(1), longer);
}

// A deleted record keeps its keys in the indexes, or loses them, as asked.
TEST(DeletedRecords, IndexedOrLeftOut) {
  const std::vector<tools::User> users = synthetic(40, 4);
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "left out");
    ScratchDir dir;
    ASSERT_EQ(tools::build_userset(dir.file("U"), users,
                                   {.node_size = 256, .index_deleted = indexed}),
              "");
    const Read r = read_set(dir, "U");
    for (size_t k = 0; k < users.size(); ++k)
      EXPECT_EQ(r.dat[64 + 414 * k] == 0xFF, users[k].deleted) << "user " << k;
    // Ten of the 40 users are deleted. The active count is 30 in both rounds, as it depends on the
    // records and not on whether their keys are indexed.
    EXPECT_EQ(r.data.active_count, 30);
    for (int i = 0; i < 4; ++i)
      built_set::check_tree(r.idx, r.members[i], false,
                            built_set::expected_keys(i, users, false, indexed));
  }
}

// Without users only the headers are written: 64 bytes of data file, ending at offset 63, and 4 *
// 64 = 256 bytes of index file. A root of 0 stands for a tree without nodes.
TEST(EmptySet, RootsAreZero) {
  ScratchDir dir;
  ASSERT_EQ(tools::build_userset(dir.file("E"), {}, {}), "");
  const Read r = read_set(dir, "E");
  EXPECT_EQ(r.dat.size(), 64u);
  EXPECT_EQ(r.data.logical_end, 63);
  EXPECT_EQ(r.idx.size(), 256u);
  for (const HeaderFields& m : r.members) EXPECT_EQ(m.root, 0);
}

TEST(BuildErrors, RefusedWithAReason) {
  struct Case {
    const char* what;
    std::vector<tools::User> users;
    UsersetOptions options;
    const char* error_part;
  };
  // a_again repeats a's name under another handle, so the name index must refuse it. same_handle
  // has another name but the handle "A" against "a", which collide because handles are compared
  // without regard to case.
  const tools::User a{"ANN", "LEE", "a", 10, 1, "", false};
  tools::User a_again = a;
  a_again.handle = "b";
  tools::User same_handle{"BOB", "LEE", "A", 10, 1, "", false};
  // Differs from a in name and handle, so the pair builds without a duplicate; the two keys fit in
  // one leaf, which leaves no upper level for a branch split.
  tools::User b{"BOB", "LEE", "b", 10, 1, "", false};
  tools::User long_name{"BARTHOLOMEWSONSX", "LEE", "", 1, 1, "", false};
  const Case cases[] = {
      {"node size", {a}, {.node_size = 1025}, "node size"},
      {"backward compressed", {a}, {.compression = 0x04, .backward_keys = true}, "backward"},
      {"compression bits", {a}, {.compression = 0x10}, "compression"},
      {"one per node", {a}, {.entries_per_node = 1}, "entries per node"},
      {"node too small", {a}, {.node_size = 64}, "node size"},
      {"same name", {a, a_again}, {}, "duplicate key in user_index: users 1 and 2"},
      {"same handle", {a, same_handle}, {}, "duplicate key in handle_index"},
      {"long name", {long_name}, {}, "user 1: a name is longer"},
      {"branch split of a one-leaf tree", {a, b}, {.split = tools::SplitState::branch_split,
                                                             .split_indexes = 1}, "too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string error = tools::build_userset(dir.file("X"), c.users, c.options);
    // Only part of the message is compared, so that its other words can change; the full text is
    // printed on failure.
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

// Synthetic users are distinct in every unique index, and the same each run.
TEST(SyntheticUsers, DistinctAndDeterministic) {
  ScratchDir dir;
  // Success is itself the proof that the users are distinct, as a key repeated in a unique index
  // makes the build fail.
  EXPECT_EQ(tools::build_synthetic_userset(dir.file("S"), 5000, {}), "");
  const tools::User u = tools::synthetic_user(1234);
  EXPECT_EQ(u.first, tools::synthetic_user(1234).first);
  EXPECT_EQ(u.last, tools::synthetic_user(1234).last);
  EXPECT_NE(tools::synthetic_user(1234, {.seed = 2}).last, u.last);
}

}  // namespace
