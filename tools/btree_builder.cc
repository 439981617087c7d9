// Bottom-up B-link tree construction. Each level is first packed into nodes
// (as many entries as the node's entry capacity and the per-node limit
// allow), then positions are given out level by level, leaves first, and the
// child ordinals of the levels above become node positions.
#include "tools/btree_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace tools {

namespace {

// A node as a range of its level's entry list, not a copy of the entries, so a split only has to
// adjust first and count. A left or right of 0 means no sibling.
struct PlannedNode {
  size_t first = 0;  // first entry in the level's list
  size_t count = 0;
  uint32_t position = 0;
  uint32_t right = 0;
  uint32_t left = 0;
  Bytes high_key;  // leaves only
};

// One level of the tree, with its nodes covering the entry list in order and without gaps.
struct Level {
  bool leaf = true;
  KeyList entries;  // pointers: records (leaves), child ordinals / positions
  std::vector<PlannedNode> nodes;
};

// Fills nodes greedily from the left; 10 entries with a limit of 3 give nodes of 3, 3, 3 and 1. A
// limit of 0 leaves only the byte capacity. Returns an empty string on success.
std::string pack(const IndexShape& shape, int limit, Level& level) {
  const size_t capacity =
      level.leaf ? leaf_capacity(shape) : branch_capacity(shape);
  const size_t n = level.entries.size();
  size_t i = 0;
  while (i < n) {
    PlannedNode node;
    node.first = i;
    size_t used = 0;
    // Starts empty for each node, because the first entry of a node has no earlier key there to be
    // compressed against. The size of an entry thus depends on where the node begins.
    std::span<const uint8_t> previous;
    while (i < n && (limit == 0 || node.count < static_cast<size_t>(limit))) {
      const auto key = level.entries.key(i);
      const size_t size = encoded_entry_size(shape, level.leaf, key, previous);
      if (used + size > capacity) break;
      used += size;
      previous = key;
      ++i;
      ++node.count;
    }
    // Without this return i would stay where it is and the outer loop would never end.
    if (node.count == 0) return "a key does not fit in a node";
    level.nodes.push_back(std::move(node));
  }
  return {};
}

// Must run after pack and before level_above, which copies these bounds upwards. The rightmost
// leaf gets all FF bytes in place of its last key, so that no search key lies above it. There must
// be at least one leaf.
void set_leaf_high_keys(Level& leaves) {
  for (PlannedNode& node : leaves.nodes) {
    const auto last = leaves.entries.key(node.first + node.count - 1);
    node.high_key.assign(last.begin(), last.end());
  }
  leaves.nodes.back().high_key = all_ff(leaves.entries.key_length);
}

// The span points into the level or the node, so it is valid only while they stay unchanged.
std::span<const uint8_t> high_key_of(const Level& level, const PlannedNode& n) {
  if (level.leaf) return n.high_key;
  return level.entries.key(n.first + n.count - 1);
}

// Adds one entry for each node below, holding that node's bound and, for now, its ordinal; place
// later turns ordinals into positions. The all-FF bound of the last leaf thus becomes the last key
// of every upper level.
Level level_above(const Level& below) {
  Level up;
  up.leaf = false;
  up.entries.key_length = below.entries.key_length;
  for (size_t j = 0; j < below.nodes.size(); ++j)
    up.entries.add(high_key_of(below, below.nodes[j]), static_cast<uint32_t>(j));
  return up;
}

// Needs all levels packed and must run once, since it overwrites ordinals with positions. With
// 512-byte nodes starting at 256, three leaves get 256, 768 and 1280 and the root 1792; next ends
// at 2304.
void place(std::vector<Level>& levels, const IndexShape& shape, uint32_t& next) {
  for (Level& level : levels)
    for (PlannedNode& node : level.nodes) {
      node.position = next;
      next += shape.node_size;
    }
  // Starts at level 1, because the pointers in the leaves are records and not child ordinals.
  for (size_t l = 1; l < levels.size(); ++l)
    for (uint32_t& child : levels[l].entries.pointers)
      child = levels[l - 1].nodes[child].position;
  for (Level& level : levels)
    for (size_t j = 0; j < level.nodes.size(); ++j) {
      if (j > 0) level.nodes[j].left = level.nodes[j - 1].position;
      if (j + 1 < level.nodes.size())
        level.nodes[j].right = level.nodes[j + 1].position;
    }
}

// The node nearest the middle of the level that holds two entries or more.
size_t pick_split_node(const Level& level, bool& found) {
  const size_t n = level.nodes.size();
  for (size_t step = 0; step < n; ++step) {
    // Goes right from the middle and wraps round: 5 nodes are tried in the order 2, 3, 4, 0, 1.
    const size_t j = (n / 2 + step) % n;
    if (level.nodes[j].count >= 2) {
      found = true;
      return j;
    }
  }
  found = false;
  return 0;
}

// Splits one node of level l as a writer does before it tells the parent:
// the new right sibling takes the upper half and the old node's bound.
std::string split_node(std::vector<Level>& levels, size_t l,
                       const IndexShape& shape, uint32_t& next,
                       BuiltIndex& built) {
  if (l >= levels.size()) return "the tree is too short for a branch split";
  Level& level = levels[l];
  bool found = false;
  const size_t j = pick_split_node(level, found);
  if (!found) return "no node holds two entries to split";

  PlannedNode& old = level.nodes[j];
  // Five entries leave 2 in the old node and 3 in the sibling. The node holds at least two, so
  // neither half is empty.
  const size_t half = old.count / 2;
  PlannedNode sibling;
  sibling.first = old.first + half;
  sibling.count = old.count - half;
  sibling.position = next;
  next += shape.node_size;
  sibling.right = old.right;
  sibling.left = old.position;
  // The sibling must take the old bound before it is replaced by the last key the old node keeps.
  // Upper nodes need no such step, as their bound follows from count.
  if (level.leaf) {
    sibling.high_key = old.high_key;
    const auto bound = level.entries.key(old.first + half - 1);
    old.high_key.assign(bound.begin(), bound.end());
  }
  if (j + 1 < level.nodes.size()) level.nodes[j + 1].left = sibling.position;
  old.right = sibling.position;
  old.count = half;

  built.split_node = old.position;
  built.split_sibling = sibling.position;
  // A key that now lies beyond the split, so a search for it reaches the old node and has to move
  // right. For an upper level it is the first key of the leaf under the first moved entry; l is at
  // most 1, so that child is a leaf.
  std::span<const uint8_t> moved = level.entries.key(sibling.first);
  if (!level.leaf) {
    const uint32_t child = level.entries.pointers[sibling.first];
    for (const PlannedNode& leaf : levels[0].nodes)
      if (leaf.position == child) moved = levels[0].entries.key(leaf.first);
  }
  built.moved_key.assign(moved.begin(), moved.end());
  // Done last because the insertion can move the nodes in memory and leave the reference old
  // dangling.
  level.nodes.insert(level.nodes.begin() + static_cast<std::ptrdiff_t>(j + 1),
                     std::move(sibling));
  return {};
}

// Fills c for node n, reusing the key buffers c already holds.
void fill_content(const Level& level, const PlannedNode& n, int8_t member, NodeContent& c) {
  c.right = n.right;
  c.left = n.left;
  c.leaf = level.leaf;
  c.member = member;
  c.high_key = n.high_key;
  c.entries.resize(n.count);
  for (size_t i = 0; i < n.count; ++i) {
    const auto key = level.entries.key(n.first + i);
    c.entries[i].pointer = level.entries.pointers[n.first + i];
    c.entries[i].key.assign(key.begin(), key.end());
  }
}

// With one entry per node each level would be as long as the one below and the tree would never
// reach a root. Room for two entries of the largest size in every upper node makes each level
// shorter than the last.
std::string check_fan_out(const IndexShape& shape, int limit) {
  if (limit == 1 || limit < 0) return "entries per node must be 2 or more";
  if (leaf_capacity(shape) < max_entry_size(shape, true))
    return "the node size leaves no room for a leaf entry beside its high key";
  if (branch_capacity(shape) < 2 * max_entry_size(shape, false))
    return "the node size leaves no room for two entries in a non-leaf node";
  return {};
}

}  // namespace

// Both keys must have the same length. Backward order makes the last byte the most significant
// one.
bool key_less(std::span<const uint8_t> a, std::span<const uint8_t> b,
              bool backward) {
  if (!backward) return std::memcmp(a.data(), b.data(), a.size()) < 0;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}

namespace {

// The first 8 bytes in comparison order (from the last byte backwards for a
// backward key), as one number: most keys are told apart by it alone.
uint64_t order_prefix(std::span<const uint8_t> key, bool backward) {
  // The first compared byte goes into the highest place, so comparing numbers equals comparing
  // bytes: the forward key {1, 2} becomes 0x0102000000000000. Zero fill for short keys does no
  // harm, since keys of one list have equal length.
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    uint8_t b = 0;
    if (i < key.size()) b = backward ? key[key.size() - 1 - i] : key[i];
    prefix = (prefix << 8) | b;
  }
  return prefix;
}

}  // namespace

// Sorts small items and copies the keys once at the end. Keys are compared in full only when their
// prefixes are equal; the final test on the index is needed because std::sort is not stable.
KeyList sorted_keys(const KeyList& keys, bool backward) {
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> items(keys.size());
  for (uint32_t i = 0; i < items.size(); ++i)
    items[i] = {order_prefix(keys.key(i), backward), i};
  std::sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (key_less(keys.key(x.index), keys.key(y.index), backward)) return true;
    if (key_less(keys.key(y.index), keys.key(x.index), backward)) return false;
    return x.index < y.index;  // equal keys keep their input order
  });
  KeyList out;
  out.key_length = keys.key_length;
  out.keys.reserve(keys.keys.size());
  out.pointers.reserve(keys.size());
  for (const Item& item : items) out.add(keys.key(item.index), keys.pointers[item.index]);
  return out;
}

// Expects keys already in order, as from sorted_keys. Nodes are handed to emit only after every
// check has passed, so an error means nothing was emitted and end_position is still the first
// position.
std::string build_tree(
    const IndexShape& shape, KeyList sorted, const TreeOptions& options,
    BuiltIndex& built, uint32_t& end_position,
    const std::function<void(uint32_t, const Bytes&)>& emit) {
  built = BuiltIndex{};
  built.shape = shape;
  built.key_count = sorted.size();
  end_position = options.first_position;
  if (std::string e = check_fan_out(shape, options.entries_per_node); !e.empty())
    return e;
  if (sorted.size() == 0)
    return options.split == SplitState::none ? "" : "an empty index cannot split";

  std::vector<Level> levels(1);
  levels[0].entries = std::move(sorted);
  if (std::string e = pack(shape, options.entries_per_node, levels[0]); !e.empty())
    return e;
  set_leaf_high_keys(levels[0]);
  while (levels.back().nodes.size() > 1) {
    Level up = level_above(levels.back());
    if (std::string e = pack(shape, options.entries_per_node, up); !e.empty())
      return e;
    levels.push_back(std::move(up));
  }

  size_t node_count = 0;
  for (const Level& level : levels) node_count += level.nodes.size();
  // One more node for a split; positions are signed 32-bit in the headers.
  if (options.first_position + (node_count + 1) * shape.node_size > INT32_MAX)
    return "the index file would outgrow 32-bit positions";
  uint32_t next = options.first_position;
  place(levels, shape, next);
  // Taken before the split, which leaves the root alone: when a one-leaf tree is split, the new
  // sibling can be reached only through the old leaf's right link.
  built.root = levels.back().nodes[0].position;
  if (options.split != SplitState::none) {
    const size_t l = options.split == SplitState::leaf_split ? 0 : 1;
    if (std::string e = split_node(levels, l, shape, next, built); !e.empty())
      return e;
  }

  struct Ref { uint32_t position; size_t level; size_t node; };
  std::vector<Ref> refs;
  built.levels.resize(levels.size());
  for (size_t l = 0; l < levels.size(); ++l)
    for (size_t j = 0; j < levels[l].nodes.size(); ++j) {
      refs.push_back({levels[l].nodes[j].position, l, j});
      built.levels[l].push_back(levels[l].nodes[j].position);
    }
  // A split sibling stands in the middle of its level but has the highest position of all, so
  // sorting is needed to emit nodes in file order.
  std::sort(refs.begin(), refs.end(),
            [](const Ref& a, const Ref& b) { return a.position < b.position; });
  NodeContent c;
  for (const Ref& r : refs) {
    fill_content(levels[r.level], levels[r.level].nodes[r.node], options.member, c);
    emit(r.position, encode_node(shape, c));
    // Stores a copy, as c is filled again for the next node.
    if (options.keep_nodes) built.nodes.push_back({r.position, c});
  }
  end_position = next;
  return {};
}

}  // namespace tools
