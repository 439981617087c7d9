// A small reader of built file sets for the builder's tests: decodes nodes
// (all three layouts, compressed or not) and walks each level of a tree from
// its leftmost node along the right siblings. Written apart from the
// builder's encoder so that a test checks what lies on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fileset_writer.h"

namespace set_reader {

using tools::Bytes;

Bytes read_file(const std::string& path);

struct Entry {
  uint32_t pointer = 0;  // layouts 1 and 3; for layout 0 the suffix value
  Bytes key;
};

struct Node {
  uint32_t position = 0;
  uint32_t right = 0;
  uint32_t left = 0;
  uint16_t entry_count = 0;
  uint16_t bytes_used = 0;
  uint8_t leaf = 0;
  int8_t member = 0;
  std::vector<Entry> entries;
  Bytes high_key;            // leaf: the key in its slot; else the last key
  size_t decoded_bytes = 0;  // key-area bytes the entries took
};

// Decodes the node at position of the index whose member header is given.
Node read_node(const Bytes& file, uint32_t position,
               const tools::HeaderFields& member);

// levels[0] the leaves, each level left to right from its leftmost node,
// found by descending through first entries from the root.
std::vector<std::vector<Node>> walk_levels(const Bytes& file,
                                           const tools::HeaderFields& member);

// Descends to key as a reader does: in a node above the leaves take the
// first entry not below the key, or move right past the last; at a leaf move
// right while the key is above its high key. Returns the leaf entry's
// pointer (0 when no entry equals the key) and counts the moves right.
uint32_t search(const Bytes& file, const tools::HeaderFields& member,
                const Bytes& key, bool backward, int* moves_right);

// Order of keys in an index: forward bytes, or from the last byte backwards.
int compare_keys(const Bytes& a, const Bytes& b, bool backward);

}  // namespace set_reader
