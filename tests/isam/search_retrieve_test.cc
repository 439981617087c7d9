// The exact-match retrieval on small trees: found and not found, moving
// right past a split another program left half done, and damaged trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isam/fatal_codes.h"
#include "tests/isam/search_retrieve_fixture.h"

namespace search_test {
namespace {

TEST_P(Retrieve, FindsEveryKeyWithItsRecord) {
  for (uint8_t compression : {0x00, 0x04, 0x08, 0x0C}) {
    two_level_tree(compression);
    ASSERT_EQ(set.open(), 0);
    const char* keys[] = {"B", "D", "F", "H"};
    for (int n = 1; n <= 4; ++n) {
      isam_set_error(e, 99, 99);
      EXPECT_EQ(retrieve(k(keys[n - 1])), 0) << keys[n - 1];
      EXPECT_EQ(e.isam_error, 0);
      EXPECT_EQ(e.isam_error_file, 0);
      EXPECT_EQ(buffer, set.records[n - 1]);
      EXPECT_EQ(e.current_record[set.data_file()], static_cast<int32_t>(pos(n)));
      const FileControl& index = e.file_controls[set.key_number()];
      EXPECT_EQ(index.current_node, n <= 2 ? 256 : 384);
      EXPECT_EQ(index.current_slot, n <= 2 ? n : n - 2);
    }
    isam_close_all(e);
    ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  }
}

TEST_P(Retrieve, KeysBetweenAndBeyondTheKeysAreNotFound) {
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  for (const Bytes& key : {k("A"), k("C"), k("E"), k("G"), k("I"), k("ZZZZ"), tools::all_ff(4)}) {
    EXPECT_EQ(retrieve(key), 101);
    EXPECT_EQ(e.isam_error, 101);
    EXPECT_EQ(e.isam_error_file, set.key_number());
    EXPECT_TRUE(buffer_untouched());
  }
}

TEST_P(Retrieve, EmptyIndexFindsNothing) {
  set.root = 0;
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("B")), 101);
  EXPECT_EQ(e.isam_error_file, set.key_number());
  EXPECT_TRUE(buffer_untouched());
}

TEST_P(Retrieve, EntryNamingPositionZeroFindsNothing) {
  set.nodes = {{256, leaf({{0, k("B")}}, tools::all_ff(4))}};
  set.root = 256;
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("B")), 101);
  EXPECT_TRUE(buffer_untouched());
}

TEST_P(Retrieve, KeyNumberThatIsNotAnOpenIndex) {
  two_level_tree();
  ASSERT_EQ(set.open(), 0);
  buffer.assign(kRecordLength, kUntouched);
  const Bytes key = k("B");
  EXPECT_EQ(isam_retrieve_exact(e, 9, key.data(), buffer.data()), 26);
  EXPECT_EQ(e.isam_error_file, 9);
  EXPECT_EQ(isam_retrieve_exact(e, 12, key.data(), buffer.data()), 22);
  EXPECT_EQ(e.isam_error_file, 12);
  EXPECT_TRUE(buffer_untouched());
}

TEST_P(Retrieve, ReadFailureDuringTheSearchIsReportedOnTheIndex) {
  set.root = 4096;  // far past the end of the index file
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(retrieve(k("B")), 36);
  EXPECT_EQ(e.isam_error_file, set.key_number());
  EXPECT_TRUE(buffer_untouched());
}

// Another program split a node and has not yet told the parent: the keys that
// moved to the new right sibling are found by moving right.
struct SplitCase {
  const char* name;
  bool upper_level;  // the split node is a non-leaf node
  uint8_t compression;
};

class HalfDoneSplit : public test_support::VariantAndCaseOf<RetrieveFixture, SplitCase> {};

TEST_P(HalfDoneSplit, KeysOfTheNewSiblingAreFoundByMovingRight) {
  const SplitCase& c = the_case();
  set.shape.key_type = c.compression;
  const auto ff = tools::all_ff(4);
  set.nodes = {
      {256, leaf({{pos(1), k("B")}, {pos(2), k("D")}}, k("D"), 384)},
      {384, leaf({{pos(3), k("F")}, {pos(4), k("H")}}, ff)},
  };
  if (c.upper_level) {
    // Root over N1 only; N1 split into N1 | N2, the root not yet told.
    set.nodes.push_back({512, branch({{256, k("D")}}, 640)});
    set.nodes.push_back({640, branch({{384, ff}})});
    set.nodes.push_back({768, branch({{512, ff}})});
    set.root = 768;
  } else {
    // The parent still sends every key to the leaf that split.
    set.nodes.push_back({512, branch({{256, ff}})});
    set.root = 512;
  }
  ASSERT_EQ(set.open(), 0);
  const char* keys[] = {"B", "D", "F", "H"};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(retrieve(k(keys[n - 1])), 0) << keys[n - 1];
    EXPECT_EQ(buffer, set.records[n - 1]);
  }
  EXPECT_EQ(retrieve(k("G")), 101);
  EXPECT_EQ(retrieve(k("Z")), 101);
}

TOBRAX_ENGINE_CASES(HalfDoneSplit,
                    ::testing::Values(SplitCase{"Leaf", false, 0},
                                      SplitCase{"LeafCompressed", false, 0x0C},
                                      SplitCase{"NonLeaf", true, 0},
                                      SplitCase{"NonLeafCompressed", true, 0x0C}),
                    CaseName());

// Damaged trees end in a fatal stop, never in a hang or a stray read.
struct DamageCase {
  const char* name;
  std::vector<tools::PlacedNode> nodes;
  int32_t root;
  const char* key;
  int16_t fatal;
};

class DamagedTree : public test_support::VariantAndCaseOf<RetrieveFixture, DamageCase> {};

TEST_P(DamagedTree, StopsWithItsFatalNumber) {
  const DamageCase& c = the_case();
  set.nodes = c.nodes;
  set.root = c.root;
  ASSERT_EQ(set.open(), 0);
  EXPECT_EQ(fatal_stop_of([&] { retrieve(k(c.key)); }), c.fatal);
}

const tools::NodeContent kLeafBD = leaf({{64, k("B")}, {80, k("D")}}, kFF);

TOBRAX_ENGINE_CASES(
    DamagedTree,
    ::testing::Values(
        DamageCase{"NonLeafWithoutEntries", {{256, branch({})}}, 256, "B", fatal::empty_branch},
        DamageCase{"ZeroChild", {{256, branch({{0, kFF}})}}, 256, "B",
                   fatal::zero_position_in_tree},
        DamageCase{"ZeroSiblingOfANonLeafNode",
                   {{256, branch({{384, k("D")}})}, {384, kLeafBD}}, 256, "F",
                   fatal::zero_position_in_tree},
        DamageCase{"ZeroSiblingOfALeaf", {{256, leaf({{64, k("B")}}, k("B"))}}, 256, "D",
                   fatal::node_at_zero},
        DamageCase{"SiblingLoop",
                   {{256, leaf({{64, k("B")}}, k("B"), 384)},
                    {384, leaf({{80, k("D")}}, k("D"), 256)}},
                   256, "F", fatal::walk_too_long},
        DamageCase{"ChildLoop", {{256, branch({{256, kFF}})}}, 256, "B", fatal::walk_too_long},
        DamageCase{"NonLeafSiblingLoop",
                   {{256, branch({{512, k("B")}}, 384)}, {384, branch({{512, k("D")}}, 256)},
                    {512, kLeafBD}},
                   256, "F", fatal::walk_too_long}),
    CaseName());

// The tests of search_record_test.cc too.
TOBRAX_ENGINE_TESTS(Retrieve);

}  // namespace
}  // namespace search_test
