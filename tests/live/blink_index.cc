/*
 * Holds the index as decoded nodes in nodes_ and sends every change on to the sink as encoded
 * images. Both insert and remove walk from the root to a leaf with descend, change that leaf in
 * memory and then write it. An insert goes through store, which splits an overflowing node and
 * climbs the recorded path, one level per split, until a node fits or a new root is made.
 * Allocation and root growth only alter header_; insert and remove send it to the sink as their
 * last step.
 */
#include "tests/live/blink_index.h"

#include <algorithm>
#include <stdexcept>

namespace live {

using tools::Bytes;
using tools::NodeContent;
using tools::NodeEntry;

namespace {

auto lower_bound_key(std::vector<NodeEntry>& entries, const Bytes& key) {
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const NodeEntry& e, const Bytes& k) { return e.key < k; });
}

}  // namespace

// Copies the nodes into a map keyed by file position. The sink is held by reference, so it must
// outlive this object.
BlinkIndex::BlinkIndex(const tools::BuiltIndex& built,
                       const tools::HeaderFields& header, uint32_t file_end,
                       IndexSink& sink)
    : shape_(built.shape),
      header_(header),
      next_free_(file_end),
      height_(static_cast<int>(built.levels.size())),
      sink_(sink) {
  for (const tools::PlacedNode& placed : built.nodes) nodes_[placed.position] = placed.node;
  if (nodes_.empty() || header_.root == 0) {
    throw std::invalid_argument("the writer needs a tree built with keep_nodes");
  }
}

// Returns the positions visited so that split can find each parent again. With entries D and 0xFF,
// key C or D goes to the first child and E to the second.
BlinkIndex::Path BlinkIndex::descend(const Bytes& key) const {
  Path path;
  uint32_t position = static_cast<uint32_t>(header_.root);
  for (;;) {
    path.push_back(position);
    const NodeContent& node = nodes_.at(position);
    if (node.leaf) return path;
    // The first entry whose key is not below the key; the last entry of the
    // last node of a level is all 0xFF, above every key.
    auto it = std::find_if(node.entries.begin(), node.entries.end(),
                           [&](const NodeEntry& e) { return !(e.key < key); });
    if (it == node.entries.end()) throw std::logic_error("key beyond the tree");
    position = it->pointer;
  }
}

std::optional<uint32_t> BlinkIndex::find(const Bytes& key) const {
  const NodeContent& leaf = nodes_.at(descend(key).back());
  for (const NodeEntry& e : leaf.entries) {
    if (e.key == key) return e.pointer;
  }
  return std::nullopt;
}

// A duplicate returns before anything is changed or written. Otherwise the leaf may overflow in
// memory until store splits it.
bool BlinkIndex::insert(const Bytes& key, uint32_t record) {
  const Path path = descend(key);
  NodeContent& leaf = nodes_.at(path.back());
  auto it = lower_bound_key(leaf.entries, key);
  if (it != leaf.entries.end() && it->key == key) return false;
  leaf.entries.insert(it, NodeEntry{record, key});
  store(path, path.size() - 1);
  ++header_.active_count;
  sink_.write_header(header_);
  return true;
}

bool BlinkIndex::remove(const Bytes& key) {
  const Path path = descend(key);
  NodeContent& leaf = nodes_.at(path.back());
  auto it = lower_bound_key(leaf.entries, key);
  if (it == leaf.entries.end() || it->key != key) return false;
  leaf.entries.erase(it);  // the high key stays: it is a bound, not a key
  // An emptied leaf keeps its place, links and high key, so descend still reaches it and a later
  // insert can fill it.
  write(path.back());
  --header_.active_count;
  sink_.write_header(header_);
  return true;
}

// Measures the encoded size, not a fixed entry count, since the shape decides how much room the
// entries take.
bool BlinkIndex::fits(const NodeContent& node) const {
  const size_t used = tools::encoded_entries_size(shape_, node.leaf, node.entries);
  return used <= (node.leaf ? tools::leaf_capacity(shape_) : tools::branch_capacity(shape_));
}

// A non-leaf node's bound is its last entry's key, so it must have entries. The reference points
// into the node and does not survive a change to those entries.
const Bytes& BlinkIndex::high_of(const NodeContent& node) const {
  return node.leaf ? node.high_key : node.entries.back().key;
}

void BlinkIndex::write(uint32_t position) {
  sink_.write_node(position, tools::encode_node(shape_, nodes_.at(position)));
}

// The logical end is the last byte in use: with 128-byte nodes and next_free_ at 1024, it returns
// 1024 and sets the end to 1151.
uint32_t BlinkIndex::allocate() {
  const uint32_t position = next_free_;
  next_free_ += shape_.node_size;
  header_.logical_end = static_cast<int32_t>(next_free_ - 1);
  header_.physical_end = header_.logical_end;
  return position;
}

void BlinkIndex::store(const Path& path, size_t depth) {
  if (fits(nodes_.at(path[depth]))) {
    write(path[depth]);
  } else {
    split(path, depth);
  }
}

void BlinkIndex::split(const Path& path, size_t depth) {
  const uint32_t left_position = path[depth];
  const uint32_t right_position = allocate();
  NodeContent& left = nodes_.at(left_position);
  NodeContent right;
  right.leaf = left.leaf;
  right.member = left.member;
  // Five entries A to E leave A and B on the left, whose high key becomes B in a leaf; C, D and E
  // move right under the old high key.
  const auto half = left.entries.begin() + static_cast<std::ptrdiff_t>(left.entries.size() / 2);
  right.entries.assign(std::make_move_iterator(half),
                       std::make_move_iterator(left.entries.end()));
  left.entries.erase(half, left.entries.end());
  right.right = left.right;
  right.left = left_position;
  if (left.leaf) {
    right.high_key = left.high_key;
    left.high_key = left.entries.back().key;
  }
  left.right = right_position;
  if (!fits(left) || !fits(right)) throw std::logic_error("a split half overflows");
  const uint32_t neighbour = right.right;
  // Adding to a std::map leaves references to its other elements valid, so left can still be used
  // below.
  nodes_[right_position] = std::move(right);
  ++(left.leaf ? splits_.leaf : splits_.branch);

  // Written first so that the old node's new right link never names a node that is not yet on
  // disk.
  write(right_position);
  sink_.between_steps();
  write(left_position);
  if (neighbour != 0) {  // its left link only; no search follows it
    nodes_.at(neighbour).left = right_position;
    write(neighbour);
  }
  sink_.between_steps();
  if (depth == 0) {
    grow_root(left_position, right_position);
    return;
  }
  NodeContent& parent = nodes_.at(path[depth - 1]);
  // Matched by position because the left node's high key has already changed and no longer equals
  // the parent's entry.
  auto it = std::find_if(parent.entries.begin(), parent.entries.end(),
                         [&](const NodeEntry& e) { return e.pointer == left_position; });
  if (it == parent.entries.end()) throw std::logic_error("parent lost its child");
  it->pointer = right_position;  // its key, the old high key, bounds the new node
  // An entry (256, D) becomes (256, B), (640, D) when 256 splits at B into 640. The parent may now
  // overflow in turn, which store handles.
  parent.entries.insert(it, NodeEntry{left_position, high_of(nodes_.at(left_position))});
  store(path, depth - 1);
}

// The old root keeps its position as the left child. Until the header is written, a reader
// starting there reaches the right half through its right link.
void BlinkIndex::grow_root(uint32_t left, uint32_t right) {
  NodeContent root;
  root.leaf = false;
  root.member = nodes_.at(left).member;
  root.entries.push_back(NodeEntry{left, high_of(nodes_.at(left))});
  root.entries.push_back(NodeEntry{right, high_of(nodes_.at(right))});
  const uint32_t position = allocate();
  nodes_[position] = std::move(root);
  write(position);
  header_.root = static_cast<int32_t>(position);
  ++height_;
  ++splits_.root;
}

std::map<uint32_t, Bytes> BlinkIndex::images() const {
  std::map<uint32_t, Bytes> images;
  for (const auto& [position, node] : nodes_) images[position] = tools::encode_node(shape_, node);
  return images;
}

}  // namespace live
