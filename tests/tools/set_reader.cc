/*
 * Turns the raw bytes of an index file into Node values and moves between them by file position.
 * Everything rests on read_node, which walk_levels and search call for each position they reach;
 * the member header passed along supplies root, node size, key type and key length. Nothing is
 * cached, so a node is decoded anew on each visit. Malformed bytes raise std::runtime_error
 * through need rather than give a partial result.
 */
#include "tests/tools/set_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include "tests/support/file_bytes.h"

namespace set_reader {

using tools::get_u16le;
using tools::get_u32be;
using tools::get_u32le;

Bytes read_file(const std::string& path) { return test_support::read_bytes<Bytes>(path); }

namespace {

void need(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

}  // namespace

Node read_node(const Bytes& file, uint32_t position,
               const tools::HeaderFields& member) {
  const size_t node_size = member.node_size;
  // Position 0 ends a chain and is no node, so it is refused along with nodes that run past the
  // file, before any byte is read.
  need(position != 0 && position + node_size <= file.size(),
       "node position " + std::to_string(position) + " outside the file");
  const uint8_t* p = &file[position];
  Node n;
  n.position = position;
  n.right = get_u32le(p);
  n.left = get_u32le(p + 4);
  n.entry_count = get_u16le(p + 8);
  n.bytes_used = get_u16le(p + 10);
  n.leaf = p[12];
  n.member = static_cast<int8_t>(p[13]);

  const bool dup = member.duplicates == 1;
  // Layout 1 is a unique index: pointer, then the whole key. With duplicates, a leaf entry (0) has
  // no separate pointer and an upper entry (3) has one; both end in a 4-byte suffix kept out of
  // compression, so a 22-byte key has k = 18.
  const int layout = !dup ? 1 : (n.leaf == 1 ? 0 : 3);
  const bool pointer = layout != 0;
  const unsigned comp = member.key_type & 0x0C;
  const size_t klen = static_cast<size_t>(member.key_length);
  const size_t k = layout == 1 ? klen : klen - 4;
  const uint8_t* area = p + 14;
  const size_t area_size = node_size - 14;
  size_t at = 0;
  Bytes previous(klen, 0);
  for (int i = 0; i < n.entry_count; ++i) {
    Entry e;
    // Trailing blanks are only counted on disk, so this fill supplies them: with k = 32, L = 5 and
    // T = 10, 5 bytes come from the previous key, 17 are stored and 10 stay blank.
    e.key.assign(klen, 0x20);
    auto take = [&](size_t count) {
      need(at + count <= area_size, "entry runs past the node");
      const uint8_t* from = area + at;
      at += count;
      return from;
    };
    if (pointer) e.pointer = get_u32le(take(4));
    const size_t lead = (comp & 0x04) ? *take(1) : 0;
    const size_t pad = (comp & 0x08) ? *take(1) : 0;
    need(lead + pad <= k, "L + T above the compressible length");
    std::copy_n(previous.begin(), lead, e.key.begin());
    const size_t stored = k - lead - pad;
    std::copy_n(take(stored), stored, e.key.begin() + static_cast<std::ptrdiff_t>(lead));
    if (layout != 1) {
      const uint8_t* suffix = take(4);
      std::copy_n(suffix, 4, e.key.begin() + static_cast<std::ptrdiff_t>(k));
      if (layout == 0) e.pointer = get_u32be(suffix);
    }
    previous = e.key;
    n.entries.push_back(std::move(e));
  }
  n.decoded_bytes = at;

  if (n.leaf == 1) {
    // The high key sits in the last of leaf_slots slots of uncompressed size, after the pointer.
    // For a plain 32-byte unique key s is 36, so with 6 slots it starts at 14 + 5 * 36 + 4 = 198.
    const size_t s = klen + ((comp & 0x04) ? 1 : 0) + ((comp & 0x08) ? 1 : 0) +
                     (pointer ? 4 : 0);
    const size_t offset =
        14 + static_cast<size_t>(member.leaf_slots - 1) * s + (pointer ? 4 : 0);
    need(offset + klen <= node_size, "high-key slot outside the node");
    n.high_key.assign(p + offset, p + offset + klen);
  } else if (!n.entries.empty()) {
    n.high_key = n.entries.back().key;
  }
  return n;
}

std::vector<std::vector<Node>> walk_levels(const Bytes& file,
                                           const tools::HeaderFields& member) {
  std::vector<uint32_t> leftmost;
  for (uint32_t pos = static_cast<uint32_t>(member.root); pos != 0;) {
    leftmost.push_back(pos);
    const Node n = read_node(file, pos, member);
    if (n.leaf == 1) break;
    need(!n.entries.empty(), "empty node above the leaves");
    pos = n.entries.front().pointer;
  }
  std::reverse(leftmost.begin(), leftmost.end());

  // No level can hold more nodes than fit in the file, so a longer chain must be a loop.
  const size_t limit = file.size() / member.node_size;
  std::vector<std::vector<Node>> levels;
  for (uint32_t first : leftmost) {
    std::vector<Node> level;
    for (uint32_t pos = first; pos != 0; pos = level.back().right) {
      need(level.size() < limit, "sibling chain does not end");
      level.push_back(read_node(file, pos, member));
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

// Both keys must have the same length, since a's size alone bounds the loop. {1, 2} against {2, 1}
// gives -1 forward and 1 backward.
int compare_keys(const Bytes& a, const Bytes& b, bool backward) {
  for (size_t j = 0; j < a.size(); ++j) {
    const size_t i = backward ? a.size() - 1 - j : j;
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

uint32_t search(const Bytes& file, const tools::HeaderFields& member,
                const Bytes& key, bool backward, int* moves_right) {
  *moves_right = 0;
  const size_t limit = file.size() / member.node_size;
  uint32_t pos = static_cast<uint32_t>(member.root);
  for (size_t steps = 0; pos != 0; ++steps) {
    need(steps < limit, "search does not end");
    const Node n = read_node(file, pos, member);
    if (n.leaf == 1) {
      // Such a key may lie in a right sibling that the parent does not list yet. Past the last
      // leaf pos becomes 0 and the search ends as not found.
      if (compare_keys(key, n.high_key, backward) > 0) {
        ++*moves_right;
        pos = n.right;
        continue;
      }
      for (const Entry& e : n.entries)
        if (compare_keys(key, e.key, backward) == 0) return e.pointer;
      return 0;
    }
    auto it = std::find_if(n.entries.begin(), n.entries.end(), [&](const Entry& e) {
      return compare_keys(key, e.key, backward) <= 0;
    });
    if (it == n.entries.end()) {
      ++*moves_right;
      pos = n.right;
    } else {
      pos = it->pointer;
    }
  }
  return 0;
}

}  // namespace set_reader
