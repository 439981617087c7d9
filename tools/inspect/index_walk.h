// The walk over one index of a user file set, as check and tree make it.
//
// Every level is walked from its leftmost node along its right-sibling chain,
// all levels at once: the walk of a level takes the entries of the level
// above in order, and each entry's child must be the next node along the
// chain (or the node the chain goes on to after a node that split and whose
// parent does not name its new right sibling yet). So every node is read
// once, the separator keys of the level above bound the keys of the nodes
// below them, and the walk needs one node buffer per level and a bit per node
// of the index file for the nodes already reached (no node is followed
// twice: damage makes the walk report, never loop).
//
// Nodes and entries are decoded by the engine's own accessors through
// isam/inspect_view.h; keys are compared by the engine's comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/inspect/bit_set.h"

namespace inspect {

// One index member as the walk needs it. The caller has checked the member's
// header: its key length fits a key buffer, its key type is one the engine
// compares, its node size fits the node storage.
struct IndexInfo {
  int index = 0;
  int16_t key_number = 0;
  int key_length = 0;
  int8_t member = 0;      // the member number its nodes carry
  uint32_t root = 0;      // 0: empty index
};

// One bit per node slot of the index file: the nodes the walks have reached.
// Slots lie node_size apart from 0; the node grid starts at the first slot at
// or after the header block.
class NodeMap {
 public:
  NodeMap(uint16_t node_size, int64_t file_size, int64_t header_block);

  bool inside(int64_t position) const;   // the whole node lies in the file
  bool on_grid(int64_t position) const;  // at a slot of the node grid
  bool reached(int64_t position) const;  // inside and on the grid only
  void mark(int64_t position);
  int64_t first_slot() const { return first_slot_; }
  int64_t slot_count() const { return slot_count_; }
  int64_t position_of(int64_t slot) const { return slot * node_size_; }
  size_t memory_bytes() const { return bits_.memory_bytes(); }

 private:
  int64_t node_size_;
  int64_t file_size_;
  int64_t first_slot_;
  int64_t slot_count_;
  BitSet bits_;
};

struct WalkedNode {
  int depth = 0;  // 0: the root's level
  int64_t position = 0;
  bool leaf = false;
  int entries = 0;
  int used_bytes = 0;      // key-area bytes the entries take
  int capacity = 0;        // key-area bytes entries may take
  int full_size = 0;       // bytes the entries would take uncompressed
  bool named = true;       // false: the right sibling of a half-done split
};

class WalkObserver {
 public:
  virtual ~WalkObserver() = default;
  virtual void damage(int64_t node, const std::string& what) = 0;
  virtual void note(int64_t node, const std::string& what) = 0;
  // Every node the walk reads and checks.
  virtual void walked(const WalkedNode&) {}
  // Every entry of every leaf, in key order, with its record position.
  virtual void leaf_entry(int64_t /*node*/, int /*n*/, const uint8_t* /*key*/,
                          int32_t /*record*/) {}
};

struct WalkSummary {
  int levels = 0;
  int64_t nodes = 0;
  int64_t leaf_entries = 0;
  int64_t leftmost_leaf = 0;
};

WalkSummary walk_index(const IndexInfo& info, NodeMap& map, WalkObserver& observer);

}  // namespace inspect
