/*
 * Builds a user file set and holds its bytes beside the builder's report, for tests that then
 * damage the bytes. build_image fills the UserSetImage; search_path and node_content answer from
 * the report, so edits to dat or idx do not change what they return. The offset helpers turn node
 * positions into byte offsets for the edits, which check their range before they touch a byte.
 */
#include "tests/damage/user_set_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tools/btree_builder.h"
#include "tests/support/file_bytes.h"

namespace damage {

namespace {

// Compares by subtraction because at + length could wrap round. In a file of 100 bytes, 4 bytes at
// 98 throw since only 2 remain, while 0 bytes at 100 pass.
void require_inside(const Bytes& file, size_t at, size_t length) {
  if (at > file.size() || length > file.size() - at) {
    throw std::out_of_range("edit at " + std::to_string(at) + "+" + std::to_string(length) +
                            " past a file of " + std::to_string(file.size()) + " bytes");
  }
}

bool backward(const tools::IndexShape& shape) {
  return (shape.key_type & tools::kBackwardKeys) != 0;
}

// The first entry whose key is not below key, or the entry count.
size_t first_not_below(const tools::NodeContent& node, std::span<const uint8_t> key, bool back) {
  for (size_t i = 0; i < node.entries.size(); ++i) {
    if (!tools::key_less(node.entries[i].key, key, back)) return i;
  }
  return node.entries.size();
}

}  // namespace

Bytes read_whole(const std::string& path) { return test_support::read_bytes_or<Bytes>(path, {}); }

std::string build_image(const std::string& base, const std::vector<tools::User>& users,
                        tools::UsersetOptions options, UserSetImage& out) {
  options.keep_nodes = true;
  if (std::string e = tools::build_userset(base, users, options, &out.report); !e.empty()) {
    return e;
  }
  out.dat = read_whole(out.report.data_path);
  out.idx = read_whole(out.report.index_path);
  // read_whole gives the same empty result for an unreadable file and one of no bytes, so both
  // fail here.
  if (out.dat.empty() || out.idx.empty()) return base + ": cannot read the set back";
  return {};
}

// The pointer leads into set.report, so it lasts only while those nodes stay in place. Null means
// this index has no node at position.
const tools::NodeContent* node_content(const UserSetImage& set, int index, uint32_t position) {
  for (const tools::PlacedNode& n : set.report.indexes[index].nodes) {
    if (n.position == position) return &n.node;
  }
  return nullptr;
}

std::vector<Step> search_path(const UserSetImage& set, int index, std::span<const uint8_t> key) {
  const tools::BuiltIndex& built = set.report.indexes[index];
  const bool back = backward(built.shape);
  std::vector<Step> path;
  uint32_t position = built.root;
  // A sound tree is never deeper than it has nodes.
  for (size_t guard = 0; position != 0 && guard <= built.nodes.size(); ++guard) {
    const tools::NodeContent* node = node_content(set, index, position);
    if (node == nullptr) break;
    const size_t i = first_not_below(*node, key, back);
    if (i == node->entries.size()) {  // beyond this node: its right sibling
      // A move sideways adds no step, so the path holds only nodes where an entry was chosen. A
      // sibling of 0 ends the search with an empty path.
      position = node->right;
      continue;
    }
    path.push_back({position, i, node->leaf});
    if (node->leaf) {
      const auto& found = node->entries[i].key;
      // The entry is only the first not below the key: among 10, 20, 30 a search for 25 stops at
      // 30, and the path is dropped.
      if (!std::equal(found.begin(), found.end(), key.begin(), key.end())) path.clear();
      return path;
    }
    position = node->entries[i].pointer;
  }
  return {};
}

std::vector<uint32_t> node_positions(const UserSetImage& set) {
  std::vector<uint32_t> all;
  for (const tools::BuiltIndex& built : set.report.indexes) {
    for (const tools::PlacedNode& n : built.nodes) all.push_back(n.position);
  }
  std::sort(all.begin(), all.end());
  return all;
}

uint16_t node_size(const UserSetImage& set) { return set.report.indexes[0].shape.node_size; }

size_t header_field(int member, int field_offset) {
  return tools::kHeaderSize * static_cast<size_t>(member) + static_cast<size_t>(field_offset);
}

// A pointer takes 4 bytes ahead of the key. With 10-byte keys, entry 2 of a node at 1024 starts at
// 1024 + 14 + 2 * 14 = 1066 and its key at 1070.
size_t entry_pointer_at(const tools::IndexShape& shape, bool leaf, uint32_t node, size_t entry) {
  const bool pointer = tools::layout_has_pointer(tools::entry_layout(shape, leaf));
  const size_t size = shape.key_length + (pointer ? 4u : 0u);
  return node + tools::kNodeHeaderSize + entry * size;
}

size_t entry_key_at(const tools::IndexShape& shape, bool leaf, uint32_t node, size_t entry) {
  const bool pointer = tools::layout_has_pointer(tools::entry_layout(shape, leaf));
  return entry_pointer_at(shape, leaf, node, entry) + (pointer ? 4 : 0);
}

size_t high_key_at(const tools::IndexShape& shape, uint32_t node) {
  return node + tools::high_key_offset(shape);
}

void put_u16(Bytes& file, size_t at, uint16_t value) {
  require_inside(file, at, 2);
  tools::put_u16le(file.data() + at, value);
}

void put_u32(Bytes& file, size_t at, uint32_t value) {
  require_inside(file, at, 4);
  tools::put_u32le(file.data() + at, value);
}

void fill(Bytes& file, size_t at, size_t length, uint8_t value) {
  require_inside(file, at, length);
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), length, value);
}

void copy_within(Bytes& file, size_t from, size_t to, size_t length) {
  require_inside(file, from, length);
  require_inside(file, to, length);
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(from), length,
              file.begin() + static_cast<std::ptrdiff_t>(to));
}

void cut(Bytes& file, size_t length) {
  // Keeps resize from growing the file, which would pad it with zeros.
  require_inside(file, 0, length);
  file.resize(length);
}

}  // namespace damage
