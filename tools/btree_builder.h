// Lays a B-link tree over sorted keys, bottom up: the leaves hold the keys in
// order, each leaf's high key is its largest key, each entry of a node above
// names a child and carries the child's high key, and the last node of every
// level is bounded by a key of 0xFF bytes. Nodes of one level are linked
// both ways. Optionally leaves the tree as a concurrent writer leaves it in
// the middle of a split.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tools/fileset_writer.h"
#include "tools/userset_builder.h"

namespace tools {

// Keys of one length, back to back, each with its pointer.
struct KeyList {
  uint16_t key_length = 0;
  Bytes keys;
  std::vector<uint32_t> pointers;

  size_t size() const { return pointers.size(); }
  std::span<const uint8_t> key(size_t i) const {
    return {keys.data() + i * key_length, key_length};
  }
  void add(std::span<const uint8_t> key, uint32_t pointer) {
    keys.insert(keys.end(), key.begin(), key.end());
    pointers.push_back(pointer);
  }
};

// Orders keys as an index of this key type compares them: forward byte by
// byte, or (key type 1) from the last byte backwards.
bool key_less(std::span<const uint8_t> a, std::span<const uint8_t> b,
              bool backward);
// The list sorted in that order.
KeyList sorted_keys(const KeyList& keys, bool backward);

struct TreeOptions {
  int8_t member = 0;
  uint32_t first_position = 0;  // where the first node goes
  int entries_per_node = 0;     // 0: as many as fit
  SplitState split = SplitState::none;
  bool keep_nodes = false;
};

// Plans the tree over sorted keys and hands every node image to emit in
// ascending position order, node_size apart from first_position on. Fills
// built (root 0 and no nodes for no keys) and end_position (the first byte
// after the last node). Returns an error text, empty on success.
std::string build_tree(
    const IndexShape& shape, KeyList sorted, const TreeOptions& options,
    BuiltIndex& built, uint32_t& end_position,
    const std::function<void(uint32_t, const Bytes&)>& emit);

}  // namespace tools
