// check on sets damaged one way each: every case is reported as damage with
// status 1, the finding names the index, the place (node or record) and what
// is wrong, and the text and JSON forms agree.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/damage/user_set_image.h"
#include "tests/inspect/inspect_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/userset_builder.h"

namespace inspect_test {
namespace {

using damage::UserSetImage;

// The cases use leaves 0 to 2 and record 5, so the set must be large enough to have them; leaf()
// throws on a leaf that does not exist.
constexpr uint32_t kUsers = 60;
// Byte offsets from the start of a node: the right and left links are 32-bit, the entry count is
// 16-bit and the member number is a single byte.
constexpr size_t kRightAt = 0;
constexpr size_t kLeftAt = 4;
constexpr size_t kCountAt = 8;
constexpr size_t kMemberAt = 13;

// What one finding of the JSON document must be.
struct Expected {
  std::string index;  // "" for none
  std::string where;  // "node", "record", "header"
  // A negative position accepts any place, for cases that do not work out which node is hit; for a
  // header finding the position is not compared at all.
  int64_t position = 0;
  std::string what;   // a part of its text
};

struct Case {
  const char* name;
  // Damages the set; returns the finding that must be among the findings.
  std::function<Expected(UserSetImage&)> damage;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const tools::BuiltIndex& built(const UserSetImage& s, int i) { return s.report.indexes[i]; }
// Position in the index file of the user index's k-th leaf, counted from 0. It comes from the
// build report, which the cases leave alone, so it stays right after the bytes have been damaged.
uint32_t leaf(const UserSetImage& s, size_t k) { return built(s, tools::kUserIndex).levels[0].at(k); }
const tools::IndexShape& shape(const UserSetImage& s) { return built(s, tools::kUserIndex).shape; }

const Case kCases[] = {
    {"keys_out_of_order",
     [](UserSetImage& s) {
       // Swaps the first two entries of leaf 1. An entry is a 4-byte pointer and its key, and both
       // move together, so each key still belongs to its record and only the order is wrong. The
       // first entry is saved because the second is copied over it.
       const size_t size = 4 + shape(s).key_length;
       const size_t first = damage::entry_pointer_at(shape(s), true, leaf(s, 1), 0);
       tools::Bytes one(s.idx.begin() + first, s.idx.begin() + first + size);
       damage::copy_within(s.idx, first + size, first, size);
       std::copy(one.begin(), one.end(), s.idx.begin() + first + size);
       return Expected{"user_index", "node", leaf(s, 1), "keys out of order"};
     }},
    {"record_changed_under_its_entry",
     [](UserSetImage& s) {
       // Changes the data file only, so the index still holds the old key. The node with that
       // entry is not looked up, hence position -1.
       const uint32_t record = s.report.record_positions[5];
       damage::fill(s.dat, record + tools::kLastOffset, 1, 'Z');
       return Expected{"level_index", "node", -1, "differs from the record's key"};
     }},
    {"record_missing_from_an_index",
     [](UserSetImage& s) {
       // The same damage as the case above, seen from the other side: the record's new key has no
       // entry, so the finding names the record instead of a node.
       const uint32_t record = s.report.record_positions[5];
       damage::fill(s.dat, record + tools::kLastOffset, 1, 'Z');
       return Expected{"user_index", "record", record, "is not in the index"};
     }},
    {"entry_dropped_from_a_leaf",
     [](UserSetImage& s) {
       // Lowers the count by one, for example from 3 to 2. The last entry's bytes stay in the leaf
       // but no longer count, and node still lists that entry, so its pointer gives the record
       // that must be reported.
       const tools::NodeContent* node = damage::node_content(s, tools::kUserIndex, leaf(s, 1));
       damage::put_u16(s.idx, leaf(s, 1) + kCountAt,
                       static_cast<uint16_t>(node->entries.size() - 1));
       return Expected{"user_index", "record", node->entries.back().pointer, "is not in the index"};
     }},
    {"sibling_chain_cut",
     [](UserSetImage& s) {
       // A right link of 0 ends the chain, here at leaf 1 although leaf 2 and others follow.
       damage::put_u32(s.idx, leaf(s, 1) + kRightAt, 0);
       return Expected{"user_index", "node", leaf(s, 1), "sibling chain ends here"};
     }},
    {"sibling_loop",
     [](UserSetImage& s) {
       // The right links now run 0, 1, 2 and back to 0, so check has to notice the return to a
       // leaf it has seen instead of following the links forever.
       damage::put_u32(s.idx, leaf(s, 2) + kRightAt, leaf(s, 0));
       return Expected{"user_index", "node", leaf(s, 2), "the sibling chain loops"};
     }},
    {"left_link_wrong",
     [](UserSetImage& s) {
       // Leaf 2 should point back to leaf 1. The right links stay sound, so only a comparison of
       // both directions finds this.
       damage::put_u32(s.idx, leaf(s, 2) + kLeftAt, leaf(s, 0));
       return Expected{"user_index", "node", leaf(s, 2), "left sibling is"};
     }},
    {"last_leaf_bounded_below_0xff",
     [](UserSetImage& s) {
       // The high key of the last leaf must be all 0xFF so that no key lies beyond it; filling it
       // with 'Z' (0x5A) sets a bound too low.
       const uint32_t last = built(s, tools::kUserIndex).levels[0].back();
       damage::fill(s.idx, damage::high_key_at(shape(s), last), shape(s).key_length, 'Z');
       return Expected{"user_index", "node", last, "not all 0xFF bytes"};
     }},
    {"entry_names_a_record_off_the_grid",
     [](UserSetImage& s) {
       const size_t at = damage::entry_pointer_at(shape(s), true, leaf(s, 1), 1);
       const uint32_t record = tools::get_u32le(&s.idx[at]);
       // One byte past a true record start is still inside the file, so a range check alone would
       // not catch it.
       damage::put_u32(s.idx, at, record + 1);
       return Expected{"user_index", "node", leaf(s, 1), "not a record of the data file"};
     }},
    {"node_of_another_index",
     [](UserSetImage& s) {
       damage::fill(s.idx, leaf(s, 1) + kMemberAt, 1, 2);
       return Expected{"user_index", "node", leaf(s, 1), "belongs to member 2"};
     }},
    {"node_no_root_reaches",
     [](UserSetImage& s) {
       // The old size is taken before the resize because it is where the new node starts. The copy
       // of leaf 1 is a well-formed node, but no parent or sibling points to it.
       const auto end = static_cast<uint32_t>(s.idx.size());
       const uint16_t size = damage::node_size(s);
       s.idx.resize(end + size);
       damage::copy_within(s.idx, leaf(s, 1), end, size);
       return Expected{"user_index", "node", end, "is not reached from the index's root"};
     }},
    {"key_length_unlike_the_definitions",
     [](UserSetImage& s) {
       // Only the index header changes, from 15 to 14; the definitions keep 15, and the finding
       // must quote both numbers.
       damage::put_u16(s.idx, damage::header_field(tools::kHandleIndex, 58), 14);
       return Expected{"handle_index", "header", 0, "key length 14, the definitions say 15"};
     }},
};

class Damaged : public ::testing::TestWithParam<Case> {
 protected:
  // The order matters: the damage needs the report of the finished build, and the files that check
  // reads are written only afterwards. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    tools::UsersetOptions options;
    options.node_size = 256;
    // Few entries a node spread the users over many leaves, which the sibling cases depend on.
    options.entries_per_node = 3;
    std::vector<tools::User> users;
    for (uint32_t k = 0; k < kUsers; ++k) users.push_back(tools::synthetic_user(k));
    ASSERT_EQ(damage::build_image(dir_.file("SOUND"), users, options, set_), "");
    expected_ = GetParam().damage(set_);
    ASSERT_EQ(tools::write_file(dir_.file("USERS.DAT"), set_.dat), "");
    ASSERT_EQ(tools::write_file(dir_.file("USERS.IDX"), set_.idx), "");
  }

  ScratchDir dir_{"tobrax-inspect"};
  UserSetImage set_;
  Expected expected_;
};

// Tells whether one finding fits. An expected index of "" demands a JSON null, not just any index,
// and the text need only contain the expected part.
bool matches(const Json& f, const Expected& e) {
  if (f["kind"] != "damage" || f["where"] != e.where) return false;
  if (e.index.empty() ? !f["index"].is_null() : f["index"] != e.index) return false;
  if (e.where != "header" && e.position >= 0 && f["position"] != e.position) return false;
  return f["what"].get<std::string>().find(e.what) != std::string::npos;
}

TEST_P(Damaged, CheckReportsTheDamageWhereItIs) {
  // Taken before the first run and compared after it, since check must only read the set.
  const SetState before = set_state(dir_.file("USERS"));
  const test_support::LimitedRun run = run_inspect({"check", "--json", "USERS"}, dir_.path());
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const Json doc = json_of(run);
  ASSERT_TRUE(doc.is_object()) << run.out;
  EXPECT_FALSE(doc["sound"].get<bool>());
  bool found = false;
  // One match is enough, because a single damage can cause several findings: a changed last name
  // upsets both the level index and the user index.
  for (const Json& f : doc["findings"]) found = found || matches(f, expected_);
  EXPECT_TRUE(found) << "no finding " << expected_.what << " in\n" << doc["findings"].dump(1);
  EXPECT_TRUE(set_state(dir_.file("USERS")) == before) << "check changed the files";

  // The text form lists the same findings, one a line, and the verdict.
  const test_support::LimitedRun text = run_inspect({"check", "USERS"}, dir_.path());
  EXPECT_EQ(text.exit_status, 1);
  for (const Json& f : doc["findings"]) {
    // Each part is searched for in the whole output, so this shows that the finding is present but
    // not that its parts share a line.
    const std::string line = f["kind"].get<std::string>() + ": " + f["file"].get<std::string>();
    EXPECT_NE(text.out.find(line), std::string::npos);
    EXPECT_NE(text.out.find(f["what"].get<std::string>()), std::string::npos);
  }
  EXPECT_NE(text.out.find("DAMAGED: " + std::to_string(doc["damage"].get<long>()) + " findings"),
            std::string::npos)
      << text.out;
}

INSTANTIATE_TEST_SUITE_P(OneDamageEach, Damaged, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& c) {
                           return std::string(c.param.name);
                         });

TEST(CheckFindings, MaxCapsTheLinesOfEachKindAndCountsTheRest) {
  ScratchDir dir("tobrax-inspect");
  tools::UsersetOptions options;
  options.node_size = 256;
  tools::UsersetReport report;
  ASSERT_EQ(tools::build_synthetic_userset(dir.file("USERS"), 40, options, {}, &report), "");
  // Every record's last name changed: two findings per record in two indexes.
  tools::Bytes dat = damage::read_whole(dir.file("USERS.DAT"));
  // Only the data file is rewritten, so both indexes keep the old keys. That gives 40 records x 2
  // indexes x 2 findings = 160.
  for (uint32_t position : report.record_positions) damage::fill(dat, position + 16, 1, 'Q');
  ASSERT_EQ(tools::write_file(dir.file("USERS.DAT"), dat), "");
  const test_support::LimitedRun run = run_inspect({"check", "--max", "3", "USERS"}, dir.path());
  EXPECT_EQ(run.exit_status, 1);
  size_t lines = 0;
  // The search is case-sensitive, so the closing "DAMAGED: " verdict is not counted as a finding.
  for (size_t at = run.out.find("damage: "); at != std::string::npos;
       at = run.out.find("damage: ", at + 1)) {
    ++lines;
  }
  // All 160 findings are of the one kind "damage", so the cap leaves 3 lines in total, not 3 for
  // each index.
  EXPECT_EQ(lines, 3u) << run.out;
  EXPECT_NE(run.out.find("more findings not shown (--max 3)"), std::string::npos) << run.out;
  // The verdict counts the 157 hidden findings as well as the 3 shown.
  EXPECT_NE(run.out.find("DAMAGED: 160 findings"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace inspect_test
