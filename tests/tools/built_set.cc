/*
 * Works out which keys an index must hold from the user list alone and checks a built index
 * against them. expected_keys forms and sorts the keys; check_tree reads the tree level by level
 * from the leaves up, checks the links within each level and the parents against the level below,
 * then compares the leaf entries. Findings are reported as test failures, and a fatal one leaves
 * just the helper it occurs in.
 */
#include "tests/tools/built_set.h"

#include <algorithm>
#include <map>

namespace built_set {

using set_reader::compare_keys;

namespace {

uint8_t upper(char c) {
  return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

Bytes key_of(int index, const tools::User& u, size_t k) {
  // A 64-byte header comes before records of 414 bytes, so user 0 is at 64 and user 1 at 478.
  const auto position = static_cast<uint32_t>(64 + 414 * k);
  Bytes key;
  switch (index) {
    case 0:
      key = tools::concat(lookup_form(u.last), lookup_form(u.first));
      break;
    case 1: {
      // The inversion puts high levels first in byte order: level 10 becomes 7F F5, level 20
      // becomes 7F EB and sorts before it. The flipped sign bit puts negative levels last, -1
      // being 80 00.
      const auto v = static_cast<uint16_t>(u.level);
      // High byte first with its sign bit flipped, then both bytes inverted.
      key = {static_cast<uint8_t>(~((v >> 8) ^ 0x80)), static_cast<uint8_t>(~v)};
      key = tools::concat(key, lookup_form(u.last));
      // The position, high byte first, keeps keys distinct when level and last name are equal.
      key = tools::concat(key, tools::be32(position));
      break;
    }
    case 2:
      // Handles are padded with zeros, not blanks, and must not exceed 15 characters, since the
      // transform writes straight into the key.
      key.assign(15, 0);
      std::transform(u.handle.begin(), u.handle.end(), key.begin(), upper);
      break;
    default: {
      const auto serial = static_cast<uint32_t>(k + 1);
      // Serials start at 1 and are stored low byte first, so 256 is 00 01 00 00.
      key = {static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8),
             static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 24)};
    }
  }
  return key;
}

std::vector<Bytes> keys_of(const std::vector<set_reader::Node>& level) {
  std::vector<Bytes> keys;
  for (const auto& n : level)
    for (const auto& e : n.entries) keys.push_back(e.key);
  return keys;
}

void check_level_links(const std::vector<set_reader::Node>& level, size_t l,
                       const tools::HeaderFields& member, bool backward) {
  EXPECT_EQ(level.front().left, 0u);
  const size_t capacity = static_cast<size_t>(l == 0 ? member.leaf_bytes : member.branch_bytes);
  for (size_t j = 0; j < level.size(); ++j) {
    const set_reader::Node& n = level[j];
    SCOPED_TRACE("node at " + std::to_string(n.position));
    EXPECT_EQ(n.leaf, l == 0 ? 1 : 0);
    EXPECT_EQ(n.member, member.member_number);
    ASSERT_GE(n.entries.size(), 1u);
    EXPECT_EQ(n.bytes_used, n.decoded_bytes);
    EXPECT_LE(n.decoded_bytes, capacity);
    for (const auto& e : n.entries) EXPECT_LE(compare_keys(e.key, n.high_key, backward), 0);
    // The last node of a level has no right neighbour, so its bound is the highest possible key.
    if (j + 1 == level.size()) {
      EXPECT_EQ(n.high_key, tools::all_ff(n.high_key.size()));
      continue;
    }
    EXPECT_EQ(level[j + 1].left, n.position);
    EXPECT_LT(compare_keys(n.high_key, level[j + 1].entries.front().key, backward), 0);
    if (l == 0) {
      EXPECT_EQ(n.high_key, n.entries.back().key);  // its largest key
    }
  }
  // Flattening the level also tests the order across node borders, and the strict comparison
  // rejects equal keys.
  const std::vector<Bytes> keys = keys_of(level);
  for (size_t i = 1; i < keys.size(); ++i)
    EXPECT_LT(compare_keys(keys[i - 1], keys[i], backward), 0) << "entry " << i;
}

void check_children(const std::vector<set_reader::Node>& level,
                    const std::vector<set_reader::Node>& below, uint32_t unknown_child) {
  // A parent that has not heard of a split still bounds the node that split
  // by the bound the new sibling took over.
  std::map<uint32_t, Bytes> high_keys;
  std::vector<uint32_t> expected;
  for (size_t j = 0; j < below.size(); ++j) {
    // Suppose nodes 100 and 200 are neighbours and 200 is the unknown child: the parent must then
    // list 100 alone, with the high key of 200.
    const bool split = j + 1 < below.size() && below[j + 1].position == unknown_child;
    high_keys[below[j].position] = split ? below[j + 1].high_key : below[j].high_key;
    if (below[j].position != unknown_child) expected.push_back(below[j].position);
  }
  std::vector<uint32_t> children;
  for (const auto& n : level)
    for (const auto& e : n.entries) {
      children.push_back(e.pointer);
      // A pointer to no known node finds an empty key in the map, so the comparison fails rather
      // than throws.
      EXPECT_EQ(e.key, high_keys[e.pointer]) << "child " << e.pointer;
    }
  EXPECT_EQ(children, expected);
}

}  // namespace

Bytes lookup_form(const std::string& name) {
  // SMITH becomes five letters, ten blanks and a NUL. A name may have at most 15 characters, or it
  // overwrites the NUL.
  Bytes out(16, ' ');
  out[15] = 0;
  std::transform(name.begin(), name.end(), out.begin(), upper);
  return out;
}

std::vector<std::pair<Bytes, uint32_t>> expected_keys(
    int index, const std::vector<tools::User>& users, bool backward,
    bool index_deleted) {
  std::vector<std::pair<Bytes, uint32_t>> out;
  // Skipped users still count in k, because their records keep their place in the data file.
  for (size_t k = 0; k < users.size(); ++k) {
    const tools::User& u = users[k];
    if (u.deleted && !index_deleted) continue;
    if (index == 2 && u.handle.empty()) continue;  // a blank handle is a null key
    out.emplace_back(key_of(index, u, k), static_cast<uint32_t>(64 + 414 * k));
  }
  std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    return compare_keys(a.first, b.first, backward) < 0;
  });
  return out;
}

void check_tree(const Bytes& idx, const tools::HeaderFields& member, bool backward,
                const std::vector<std::pair<Bytes, uint32_t>>& expected,
                uint32_t unknown_child) {
  const auto levels = set_reader::walk_levels(idx, member);
  // An index without entries has no nodes at all, which its header shows as root 0.
  if (expected.empty()) {
    EXPECT_EQ(member.root, 0);
    return;
  }
  ASSERT_FALSE(levels.empty());
  // Levels come leaves first, so the last one is the top and must begin with the root.
  EXPECT_EQ(levels.back().front().position, static_cast<uint32_t>(member.root));
  for (size_t l = 0; l < levels.size(); ++l) {
    SCOPED_TRACE("level " + std::to_string(l));
    check_level_links(levels[l], l, member, backward);
    if (l > 0) check_children(levels[l], levels[l - 1], unknown_child);
  }
  std::vector<std::pair<Bytes, uint32_t>> leaves;
  for (const auto& n : levels[0])
    for (const auto& e : n.entries) leaves.emplace_back(e.key, e.pointer);
  EXPECT_EQ(leaves, expected);
}

}  // namespace built_set
