// The invariants of the writer's tree, checked when the writer stops: it is
// what makes a reader's failure to find a stable user the reader's fault
// (or a race), never the writer's.
#include <algorithm>

#include "tests/live/blink_index.h"

namespace live {

using tools::Bytes;
using tools::NodeContent;

namespace {

bool all_ff(const Bytes& key) {
  return std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// One level, left to right: links both ways, keys rising through the level,
// each node's keys not above its high key, the last node bounded by 0xFF.
std::string BlinkIndex::check_level(uint32_t first, int level) const {
  uint32_t previous = 0;
  const Bytes* bound = nullptr;  // the high key of the node before
  size_t seen = 0;
  for (uint32_t at = first; at != 0; at = nodes_.at(at).right) {
    const std::string where = "node " + std::to_string(at) + ": ";
    if (nodes_.count(at) == 0) return where + "not a node of the index";
    if (++seen > nodes_.size()) return where + "the level loops";
    const NodeContent& node = nodes_.at(at);
    if (node.left != previous) return where + "wrong left link";
    if (node.leaf != (level == 0)) return where + "leaf mark does not fit its level";
    if (node.member != 0) return where + "wrong member";
    if (!node.leaf && node.entries.empty()) return where + "a node above the leaves is empty";
    const Bytes* last = bound;
    for (const tools::NodeEntry& e : node.entries) {
      if (last != nullptr && !(*last < e.key)) return where + "keys out of order";
      last = &e.key;
    }
    const Bytes& high = high_of(node);
    if (last != nullptr && high < *last) return where + "a key above the high key";
    if (bound != nullptr && !(*bound < high)) return where + "high keys out of order";
    if (node.right == 0 && !all_ff(high)) return where + "the last node is not bounded by 0xFF";
    previous = at;
    bound = &high;
  }
  return {};
}

std::string BlinkIndex::check() const {
  std::vector<uint32_t> leftmost;  // root level first
  for (uint32_t at = static_cast<uint32_t>(header_.root);;) {
    leftmost.push_back(at);
    const NodeContent& node = nodes_.at(at);
    if (node.leaf) break;
    if (node.entries.empty()) return "an empty node above the leaves";
    at = node.entries.front().pointer;
  }
  if (static_cast<int>(leftmost.size()) != height_) return "the tree's height is off";
  std::vector<std::vector<uint32_t>> rows;
  size_t keys = 0;
  size_t count = 0;
  for (size_t l = 0; l < leftmost.size(); ++l) {
    const int level = static_cast<int>(leftmost.size() - 1 - l);
    if (std::string e = check_level(leftmost[l], level); !e.empty()) return e;
    std::vector<uint32_t> row;
    for (uint32_t at = leftmost[l]; at != 0; at = nodes_.at(at).right) {
      row.push_back(at);
      if (level == 0) keys += nodes_.at(at).entries.size();
    }
    count += row.size();
    rows.push_back(std::move(row));
  }
  // Each node above the leaves names the nodes of the level below in order,
  // every one once, each with that node's high key.
  for (size_t l = 0; l + 1 < rows.size(); ++l) {
    std::vector<uint32_t> children;
    for (uint32_t at : rows[l]) {
      for (const tools::NodeEntry& e : nodes_.at(at).entries) {
        if (nodes_.count(e.pointer) == 0) return "an entry names no node";
        if (e.key != high_of(nodes_.at(e.pointer))) return "an entry's key is not its child's high key";
        children.push_back(e.pointer);
      }
    }
    if (children != rows[l + 1]) return "the entries of a level do not name the level below";
  }
  if (count != nodes_.size()) return "nodes outside the tree";
  if (keys != key_count()) return "the header's key count is off";
  return {};
}

}  // namespace live
