// The other node's own picture of user_index, a B-link tree, and the order
// in which it puts its changes on disk so that a reader that takes no lock
// always finds a tree it can search:
//   - a key is added to, or taken out of, its leaf by one node write;
//   - a node that overflows splits: the new right node is written first
//     (the upper half of the entries, the old node's right link and high
//     key), then the old node with the lower half, its new high key and a
//     right link to the new node, then the parent, whose entry for the old
//     node now names the new one and which gains an entry for the old node;
//     a reader that reached the old node through the parent before the
//     parent was written finds the moved keys by moving right;
//   - a root that splits gets a new root above it;
//   - the header (root, logical end, key count) is written last.
// Nodes are never merged or freed; new nodes go at the end of the file.
// Being the only writer, it never reads the file back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/fileset_writer.h"
#include "tools/userset_builder.h"

namespace live {

// Where the writes go.
class IndexSink {
 public:
  virtual ~IndexSink() = default;
  virtual void write_node(uint32_t position, const tools::Bytes& image) = 0;
  virtual void write_header(const tools::HeaderFields& header) = 0;  // at 0
  // Between the writes of one split: a pause, so that readers meet splits
  // half done.
  virtual void between_steps() = 0;
};

struct SplitCounts {
  long leaf = 0;
  long branch = 0;
  long root = 0;
};

class BlinkIndex {
 public:
  // Takes over the tree the builder laid down (built with keep_nodes);
  // header is the index file's own header, file_end its size.
  BlinkIndex(const tools::BuiltIndex& built, const tools::HeaderFields& header,
             uint32_t file_end, IndexSink& sink);

  bool insert(const tools::Bytes& key, uint32_t record);  // false: present
  bool remove(const tools::Bytes& key);                   // false: absent
  std::optional<uint32_t> find(const tools::Bytes& key) const;

  // Writes the header as the model has it (after others may have written it).
  void write_header() { sink_.write_header(header_); }

  // Empty when the tree keeps its invariants: keys in order along each
  // level, every key within its node's bounds, every parent entry carrying
  // its child's high key.
  std::string check() const;
  // Every node as it must stand on disk.
  std::map<uint32_t, tools::Bytes> images() const;
  const tools::HeaderFields& header() const { return header_; }

  const SplitCounts& splits() const { return splits_; }
  int height() const { return height_; }
  size_t key_count() const { return static_cast<size_t>(header_.active_count); }

 private:
  using Path = std::vector<uint32_t>;  // root first, leaf last

  Path descend(const tools::Bytes& key) const;
  bool fits(const tools::NodeContent& node) const;
  const tools::Bytes& high_of(const tools::NodeContent& node) const;
  void write(uint32_t position);
  // Writes path[depth] after a change, splitting it when it overflows.
  void store(const Path& path, size_t depth);
  void split(const Path& path, size_t depth);
  void grow_root(uint32_t left, uint32_t right);
  uint32_t allocate();
  std::string check_level(uint32_t first, int level) const;

  tools::IndexShape shape_;
  tools::HeaderFields header_;
  std::map<uint32_t, tools::NodeContent> nodes_;
  uint32_t next_free_;
  int height_;
  SplitCounts splits_;
  IndexSink& sink_;
};

}  // namespace live
