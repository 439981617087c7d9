// Sets left as another node leaves them in the middle of a split: the parent
// (or the header's root) does not yet know the new right sibling, and the
// sibling's keys are reached by moving right.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/built_set.h"
#include "tests/tools/set_reader.h"
#include "tools/userset_builder.h"

namespace {

using built_set::ScratchDir;
using set_reader::Bytes;
using set_reader::compare_keys;
using set_reader::read_node;
using tools::SplitState;

// One way to leave a set in mid split. `index` picks which of the four indexes is left that way,
// and `users` sets how large its tree grows at three entries per node.
struct SplitCase {
  const char* name;
  SplitState split;
  int index;
  uint8_t compression;
  uint32_t users;
};

class MidUpdate : public ::testing::TestWithParam<SplitCase> {};

TEST_P(MidUpdate, SiblingReachedOnlyByMovingRight) {
  const SplitCase& c = GetParam();
  std::vector<tools::User> users;
  for (uint32_t k = 0; k < c.users; ++k) users.push_back(tools::synthetic_user(k));
  ScratchDir dir;
  tools::UsersetReport report;
  // `split_indexes` is a bit mask, so index 3 gives 1u << 3 = 8 and only that index is left half
  // split; the loop over `other` checks that the remaining three report no split node.
  const tools::UsersetOptions options{.node_size = 256, .compression = c.compression,
                                      .entries_per_node = 3, .split = c.split,
                                      .split_indexes = 1u << c.index};
  ASSERT_EQ(tools::build_userset(dir.file("U"), users, options, &report), "");
  const Bytes idx = set_reader::read_file(dir.file("U.IDX"));
  // Index headers lie 64 bytes apart from the start of the file, so the header of index 3 begins
  // at byte 192.
  const tools::HeaderFields m = tools::decode_header(&idx[64 * c.index]);
  const tools::BuiltIndex& b = report.indexes[c.index];
  for (int other = 0; other < 4; ++other)
    EXPECT_EQ(report.indexes[other].split_node != 0, other == c.index);

  const set_reader::Node old = read_node(idx, b.split_node, m);
  const set_reader::Node sibling = read_node(idx, b.split_sibling, m);
  EXPECT_EQ(sibling.leaf, c.split == SplitState::leaf_split ? 1 : 0);
  EXPECT_EQ(old.right, sibling.position);
  EXPECT_EQ(sibling.left, old.position);
  // A right link of 0 means the sibling is the last node on its level. Otherwise the node beyond
  // it must already link back to the sibling, not to the old node.
  if (sibling.right != 0) {
    EXPECT_EQ(read_node(idx, sibling.right, m).left, sibling.position);
  }
  // The old node's high key must sort strictly below the sibling's first key. That gap tells a
  // search that the key it wants lies further right.
  EXPECT_LT(compare_keys(old.high_key, sibling.entries.front().key, false), 0);

  const auto expected = built_set::expected_keys(c.index, users, false);
  built_set::check_tree(idx, m, false, expected, sibling.position);

  // Finds the position stored with the moved key. The assertion has to stop the test on a miss,
  // because `moved->second` is read next.
  const auto moved = std::find_if(expected.begin(), expected.end(),
                                  [&](const auto& e) { return e.first == b.moved_key; });
  ASSERT_NE(moved, expected.end());
  int moves = 0;
  EXPECT_EQ(set_reader::search(idx, m, b.moved_key, false, &moves), moved->second);
  // Exactly one step: the descent still lands on the old node, and its right link leads to the
  // sibling.
  EXPECT_EQ(moves, 1);
  // Keys that did not move must stay reachable too, so each expected key is looked up, not just
  // the moved one.
  for (const auto& [key, position] : expected)
    EXPECT_EQ(set_reader::search(idx, m, key, false, &moves), position);
}

// The 300-user cases split a node inside a larger tree, while those with 6 and 3 users cover a
// split at the root. The case name becomes the test's suffix, so names must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    States, MidUpdate,
    ::testing::Values(
        SplitCase{"LeafUserIndex", SplitState::leaf_split, 0, 0, 300},
        SplitCase{"LeafLevelIndexCompressed", SplitState::leaf_split, 1, 0x0C, 300},
        SplitCase{"BranchUserIndexCompressed", SplitState::branch_split, 0, 0x0C, 300},
        SplitCase{"BranchLevelIndex", SplitState::branch_split, 1, 0, 300},
        SplitCase{"BranchAtTheRoot", SplitState::branch_split, 0, 0, 6},
        SplitCase{"LeafThatIsTheRoot", SplitState::leaf_split, 3, 0x04, 3}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
