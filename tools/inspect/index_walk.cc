/*
 * Walks one index tree and hands what it meets to a WalkObserver. walk_index makes one LevelWalk
 * per level, each linked to the one above, then drives the leaf level to its end. A level follows
 * its sibling links and compares them with the entries it draws from its parent through peek and
 * take, which moves the parent on, so the levels advance in step with one node held in each. They
 * share the NodeMap: a node marked there is not read again, which ends loops.
 */
#include "tools/inspect/index_walk.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "isam/node_format.h"
#include "tools/inspect/engine_stop.h"

namespace inspect {

namespace {

constexpr int kMaxLevels = 64;
constexpr int kPositionSize = 4;

// A key copied out of its node, so that it can still be compared after the node's buffer takes the
// next node. Only the first key_length bytes count.
struct Key {
  uint8_t bytes[kMaxKeyLength] = {};
};

// The keys a node may hold: above lo, at most hi.
struct Bound {
  bool has_lo = false;
  bool has_hi = false;
  Key lo;
  Key hi;
};

// An entry of a non-leaf level as the level below takes it.
struct ParentEntry {
  int64_t node = 0;
  int n = 0;
  int32_t child = 0;
  Key key;
};


bool all_ff(const uint8_t* key, int length) {
  return std::all_of(key, key + length, [](uint8_t b) { return b == 0xFF; });
}

const char* fault_text(int16_t fault) {
  switch (fault) {
    case 232: return "entry number past the entry count";
    case 233: return "compression counts longer than the key";
    default: return "bytes past the end of the node";
  }
}

// One level of the tree, read from left to right. After next_node returns true, node_, position_,
// bound_ and sound_entries_ all describe the node held. info, map, observer and parent are not
// owned and must outlive the object.
class LevelWalk {
 public:
  LevelWalk(const IndexInfo& info, NodeMap& map, WalkObserver& observer,
            LevelWalk* parent, int depth)
      : info_(info), map_(map), observer_(observer), parent_(parent), depth_(depth),
        node_(std::make_unique<InspectNode>()) {}

  // Moves onto the next node of the level: false at the level's end.
  bool next_node();
  // The next entry of this (non-leaf) level, for the level below.
  bool peek(ParentEntry** entry);
  // Takes the entry peek showed; the bound below it starts above its key.
  Bound take(const ParentEntry& entry);

  bool leaf_level() const { return level_leaf_; }
  InspectNode& node() { return *node_; }
  int64_t position() const { return position_; }
  int sound_entries() const { return sound_entries_; }
  int64_t nodes() const { return nodes_; }

 private:
  bool load(int64_t position, bool by_link, bool named, Bound bound);
  bool position_fits(int64_t position, bool by_link);
  bool header_fits(bool by_link, int64_t came_from);
  void check_entries(Bound& bound, bool& named);
  int compare(const uint8_t* a, const uint8_t* b) const {
    return inspect_key_compare(command_engine(), info_.key_number, a, b);
  }
  const NodeHeader& header() const { return node_->buffer.header; }
  void damage(int64_t at, const std::string& what) { observer_.damage(at, what); }

  const IndexInfo& info_;
  NodeMap& map_;
  WalkObserver& observer_;
  LevelWalk* parent_;
  int depth_;
  std::unique_ptr<InspectNode> node_;

  bool started_ = false;
  bool have_node_ = false;
  bool level_leaf_ = false;
  bool leaf_known_ = false;
  int64_t position_ = 0;
  int64_t nodes_ = 0;
  Bound bound_;           // of the node held (a split sibling inherits it)
  Key level_last_;        // largest key along the level so far
  bool have_level_last_ = false;
  int sound_entries_ = 0;  // entries of the node held that decode soundly

  // The entry cursor for the level below.
  int next_entry_ = 1;
  bool pending_ = false;
  ParentEntry pending_entry_;
  Key taken_last_;
  bool have_taken_ = false;
};

// Call only after peek has shown the entry. With entries keyed 10 and 20, the first take gives no
// lower limit and at most 10, the second above 10 and at most 20.
Bound LevelWalk::take(const ParentEntry& entry) {
  Bound b;
  b.has_lo = have_taken_;
  b.lo = taken_last_;
  b.has_hi = true;
  b.hi = entry.key;
  taken_last_ = entry.key;
  have_taken_ = true;
  pending_ = false;
  ++next_entry_;
  return b;
}

// Shows the same entry until take is called, so a caller may look and leave it. Once the cursor
// has passed the last sound entry, it loads this level's next node, which may in turn draw on the
// level above.
bool LevelWalk::peek(ParentEntry** entry) {
  if (pending_) {
    *entry = &pending_entry_;
    return true;
  }
  for (;;) {
    if (!started_ || !have_node_ || next_entry_ > sound_entries_) {
      if (!next_node()) return false;
      next_entry_ = 1;
      continue;
    }
    const uint8_t* key = nullptr;
    int32_t child = 0;
    if (inspect_entry_key(command_engine(), *node_, next_entry_, &key) != 0) {
      next_entry_ = sound_entries_ + 1;  // checked when the node was loaded
      continue;
    }
    std::memcpy(pending_entry_.key.bytes, key, static_cast<size_t>(info_.key_length));
    if (inspect_entry_pointer(command_engine(), *node_, next_entry_, &child) != 0) {
      next_entry_ = sound_entries_ + 1;
      continue;
    }
    pending_entry_.node = position_;
    pending_entry_.n = next_entry_;
    pending_entry_.child = child;
    pending_ = true;
    *entry = &pending_entry_;
    return true;
  }
}

// A level starts at the root or at the parent's first entry. After that it follows right sibling
// links, and turns to the parent's next entry when the links end or a load has failed. Unless an
// entry supplies a bound, the node before passes on its own.
bool LevelWalk::next_node() {
  for (;;) {
    int64_t candidate = 0;
    bool by_link = false;
    bool named = false;
    Bound bound = bound_;
    ParentEntry* entry = nullptr;
    if (!started_) {
      started_ = true;
      if (parent_ == nullptr) {
        candidate = info_.root;
        named = true;
        bound = Bound{};
      } else {
        if (!parent_->peek(&entry)) return false;
        candidate = entry->child;
        named = true;
        bound = parent_->take(*entry);
      }
    } else if (have_node_ && header().right_sibling != 0) {
      candidate = header().right_sibling;
      by_link = true;
      // In a sound tree the next entry above names the node the link leads to, and is taken. If it
      // names another node, it stays pending and check_entries decides what this node is.
      if (parent_ != nullptr && parent_->peek(&entry) && entry->child == candidate) {
        named = true;
        bound = parent_->take(*entry);
      }
    } else {
      if (parent_ == nullptr || !parent_->peek(&entry)) {
        have_node_ = false;
        return false;
      }
      if (have_node_) {
        damage(position_, "the sibling chain ends here, but entry " + std::to_string(entry->n) +
                              " of node " + std::to_string(entry->node) + " names node " +
                              std::to_string(entry->child) + " further right");
      }
      candidate = entry->child;
      named = true;
      bound = parent_->take(*entry);
    }
    if (load(candidate, by_link, named, bound)) return true;
    // load has reported the damage. Forgetting the node makes the next turn go to the level above;
    // otherwise a bad right sibling link would be tried again without end.
    have_node_ = false;
  }
}

bool LevelWalk::position_fits(int64_t position, bool by_link) {
  const std::string whose =
      by_link ? "its right sibling " : (parent_ == nullptr ? "the root " : "child ");
  // The finding goes to the node that holds the bad position: the current node for a link and the
  // parent's node for a child, marked here by -1. For the root it goes to position 0, since
  // position_ is not set yet.
  const int64_t from = by_link || parent_ == nullptr ? position_ : -1;
  auto refuse = [&](const std::string& why) {
    if (from >= 0) {
      damage(from, whose + std::to_string(position) + " " + why);
    } else {
      damage(parent_->position(), whose + std::to_string(position) + " " + why);
    }
    return false;
  };
  if (position == 0) return refuse("is position 0 (the engine stops with fatal error 215)");
  if (!map_.inside(position)) return refuse("lies outside the index file");
  if (!map_.on_grid(position)) return refuse("is off the node grid");
  if (map_.reached(position)) {
    return refuse(by_link ? "was reached before: the sibling chain loops"
                          : "was reached before: two entries name it");
  }
  return true;
}

// Returns false only for a node that cannot be part of this level: wrong member, or a leaf flag at
// odds with the level's first node. Anything else odd in the header is reported and the node is
// still walked.
bool LevelWalk::header_fits(bool by_link, int64_t came_from) {
  const NodeHeader& h = header();
  if (h.member != info_.member) {
    damage(position_, "belongs to member " + std::to_string(h.member) + ", not to this index (member " +
                          std::to_string(info_.member) + ")");
    return false;
  }
  if (h.leaf > 1) {
    damage(position_, "leaf flag is " + std::to_string(h.leaf) + " (1 leaf, 0 non-leaf)");
  }
  const bool leaf = h.leaf == 1;
  if (!leaf_known_) {
    leaf_known_ = true;
    level_leaf_ = leaf;
  } else if (leaf != level_leaf_) {
    damage(position_, leaf ? "is a leaf on a level of non-leaf nodes: leaves lie at more than one depth"
                           : "is a non-leaf node on the leaf level");
    return false;
  }
  if (by_link && h.left_sibling != came_from) {
    damage(position_, "left sibling is " + std::to_string(h.left_sibling) + ", but node " +
                          std::to_string(came_from) + " names it as its right sibling");
  } else if (nodes_ == 1 && h.left_sibling != 0) {
    damage(position_, "is the first node of its level but has left sibling " +
                          std::to_string(h.left_sibling));
  }
  if (!leaf && h.entry_count == 0) {
    damage(position_, "is a non-leaf node with no entries (the engine stops with fatal error 214)");
  }
  return true;
}

bool LevelWalk::load(int64_t position, bool by_link, bool named, Bound bound) {
  // position_ still names the node before, which position_fits and the left sibling test need, so
  // it is saved here and changed only after position_fits.
  const int64_t came_from = position_;
  if (!position_fits(position, by_link)) return false;
  // Marked before the read, so that a node that cannot be read is not tried a second time.
  map_.mark(position);
  position_ = position;
  if (int16_t e = inspect_read_node(command_engine(), info_.key_number, static_cast<int32_t>(position), *node_)) {
    damage(position, "cannot be read (error " + std::to_string(e) + ")");
    return false;
  }
  have_node_ = true;
  ++nodes_;
  if (!header_fits(by_link, came_from)) {
    sound_entries_ = 0;
    return false;  // not a node of this level: its links are not followed
  }
  check_entries(bound, named);
  bound_ = bound;
  return true;
}

// Decodes every entry of the node held and checks its keys: in order inside
// the node, above the keys further left on the level, inside the bound the
// level above sets, a leaf's high key at or above its entries, and the last
// node of a level bounded by 0xFF bytes.
void LevelWalk::check_entries(Bound& bound, bool& named) {
  InspectNode& node = *node_;
  const NodeHeader& h = header();
  const bool leaf = level_leaf_;
  const int length = info_.key_length;
  const int node_size = hdr_node_size(inspect_host_header(command_engine(), info_.key_number));
  int capacity = node_size - kNodeHeaderSize;
  const uint8_t* high = nullptr;
  if (leaf) {
    if (int16_t f = inspect_high_key(command_engine(), node, &high)) {
      damage(position_, std::string("high key slot lies past the end of the node (") +
                            fault_text(f) + ")");
      high = nullptr;
    } else {
      // Entries end where the high key's slot starts. With the high key at offset 480 of the key
      // area, that is 476 when the slot also has a position, or 480 in the key-only layout.
      capacity = static_cast<int>(high - node.buffer.key_area) -
                 (node.buffer.entry_layout == kLayoutKeyOnly ? 0 : kPositionSize);
    }
  }
  if (node.buffer.compression != 0 && h.entry_count > 0 && inspect_first_entry_lead(command_engine(), node) != 0) {
    damage(position_, "entry 1 shares " + std::to_string(inspect_first_entry_lead(command_engine(), node)) +
                          " leading bytes with no previous key");
  }

  Key first;
  Key previous;
  bool in_order = true;
  // Ends as the number of leading entries that decode and fit: if entry 5 of 9 fails it is 4, and
  // peek and the leaf loop below stop there.
  sound_entries_ = 0;
  for (int n = 1; n <= h.entry_count; ++n) {
    const uint8_t* key = nullptr;
    if (int16_t f = inspect_entry_key(command_engine(), node, n, &key)) {
      damage(position_, "entry " + std::to_string(n) + " of " + std::to_string(h.entry_count) +
                            " cannot be decoded: " + fault_text(f));
      break;
    }
    if (inspect_entry_end(node) > capacity) {
      damage(position_, "entry " + std::to_string(n) + " of " + std::to_string(h.entry_count) +
                            (leaf ? " runs into the high key's slot" : " runs past the node"));
      break;
    }
    // From entry 2 on, keys must rise strictly, so an equal neighbour counts as out of order.
    if (n == 1) {
      std::memcpy(first.bytes, key, static_cast<size_t>(length));
    } else if (in_order && compare(previous.bytes, key) >= 0) {
      // Reported once a node; its entries are still taken, each as it is.
      damage(position_, "entry " + std::to_string(n) + " is not above entry " +
                            std::to_string(n - 1) + ": keys out of order");
      in_order = false;
    }
    std::memcpy(previous.bytes, key, static_cast<size_t>(length));
    sound_entries_ = n;
  }
  const bool has_entries = sound_entries_ > 0;
  // The largest key the node bounds: a leaf's high key, a non-leaf node's
  // last entry.
  const uint8_t* largest = leaf ? high : (has_entries ? previous.bytes : nullptr);
  if (leaf && high != nullptr && has_entries && compare(previous.bytes, high) > 0) {
    damage(position_, "entry " + std::to_string(sound_entries_) + " lies above the leaf's high key");
  }

  // This node was reached by its sibling link alone. Say the inherited upper limit is 20. A
  // largest key of 15 means a half-done split. With 30, and the next entry above keyed 40, that
  // entry is taken in this node's favour and the bound becomes above 20, at most 40. With 50 that
  // entry does not fit either and stays pending. The root has no upper limit, so a right sibling
  // of it is noted as a split.
  if (!named) {
    ParentEntry* entry = nullptr;
    const bool above = largest != nullptr && bound.has_hi && compare(largest, bound.hi.bytes) > 0;
    if (above && parent_ != nullptr && parent_->peek(&entry) &&
        compare(largest, entry->key.bytes) <= 0) {
      damage(entry->node, "entry " + std::to_string(entry->n) + " names node " + std::to_string(entry->child) +
                              ", but the sibling chain holds node " + std::to_string(position_) +
                              " in its place");
      bound = parent_->take(*entry);
      named = true;
    } else if (above) {
      damage(position_, "is not named by the level above and holds keys above its separator");
    } else {
      observer_.note(position_, "half-done split: right sibling of node " +
                                    std::to_string(header().left_sibling) +
                                    ", not yet named by the level above");
    }
  }

  if (has_entries) {
    if (have_level_last_ && compare(level_last_.bytes, first.bytes) >= 0) {
      damage(position_, std::string("first key is not above the ") +
                            (leaf ? "high key" : "last key") + " of the node to its left");
    }
    if (bound.has_lo && compare(first.bytes, bound.lo.bytes) <= 0) {
      damage(position_, "first key is not above the separator before it in the level above");
    }
  }
  if (largest != nullptr) {
    if (bound.has_hi && compare(largest, bound.hi.bytes) > 0) {
      damage(position_, std::string(leaf ? "high key" : "last key") +
                            " lies above its separator in the level above");
    }
    if (h.right_sibling == 0 && !all_ff(largest, length)) {
      damage(position_, std::string("is the last node of its level, but its ") +
                            (leaf ? "high key" : "last key") +
                            " is not all 0xFF bytes: a search for a larger key stops the engine");
    }
    // Kept even when a test above failed, so the next node is compared with what really stands to
    // its left. A node with no usable largest key leaves the earlier one in force.
    std::memcpy(level_last_.bytes, largest, static_cast<size_t>(length));
    have_level_last_ = true;
  }

  WalkedNode walked;
  walked.depth = depth_;
  walked.position = position_;
  walked.leaf = leaf;
  walked.entries = h.entry_count;
  walked.used_bytes = has_entries ? inspect_entry_end(node) : 0;
  walked.capacity = capacity;
  // Bytes the entries would take without compression: 10 entries with 26-byte keys and positions
  // need 10 * (26 + 4) = 300.
  walked.full_size =
      h.entry_count * (length + (node.buffer.entry_layout == kLayoutKeyOnly ? 0 : kPositionSize));
  walked.named = named;
  // The observer hears of the node before its leaf entries, which follow in entry order, including
  // those found out of key order.
  observer_.walked(walked);

  if (!leaf) return;
  for (int n = 1; n <= sound_entries_; ++n) {
    const uint8_t* key = nullptr;
    int32_t record = 0;
    if (inspect_entry_key(command_engine(), node, n, &key) != 0) break;
    Key copy;
    std::memcpy(copy.bytes, key, static_cast<size_t>(length));
    if (inspect_entry_pointer(command_engine(), node, n, &record) != 0) break;
    observer_.leaf_entry(position_, n, copy.bytes, record);
  }
}

}  // namespace

// Nodes start at the first grid position past the header block: with a block of 384 bytes and
// nodes of 512, (384 + 511) / 512 gives slot 1. Raising a node size of 0 to 1 prevents a division
// by zero. node_size_ and file_size_ must be declared before the members computed from them.
NodeMap::NodeMap(uint16_t node_size, int64_t file_size, int64_t header_block)
    : node_size_(std::max<int64_t>(node_size, 1)),
      file_size_(std::max<int64_t>(file_size, 0)),
      first_slot_((header_block + node_size_ - 1) / node_size_),
      slot_count_(file_size_ / node_size_),
      bits_(slot_count_) {}

bool NodeMap::inside(int64_t position) const {
  return position > 0 && position + node_size_ <= file_size_;
}

bool NodeMap::on_grid(int64_t position) const {
  return position % node_size_ == 0 && position / node_size_ >= first_slot_;
}

bool NodeMap::reached(int64_t position) const {
  // The first two tests keep the bit number below slot_count_.
  return inside(position) && on_grid(position) && bits_.test(position / node_size_);
}

void NodeMap::mark(int64_t position) {
  if (inside(position) && on_grid(position)) bits_.set(position / node_size_);
}

// An index whose root is 0 gives an empty summary and no finding. Otherwise the walk goes down the
// left edge to the leaves, then along them.
WalkSummary walk_index(const IndexInfo& info, NodeMap& map, WalkObserver& observer) {
  WalkSummary summary;
  if (info.root == 0) return summary;
  // Held by pointer, because each level keeps the address of the one above and the vector may move
  // its elements as it grows.
  std::vector<std::unique_ptr<LevelWalk>> levels;
  levels.push_back(std::make_unique<LevelWalk>(info, map, observer, nullptr, 0));
  LevelWalk* bottom = levels.back().get();
  bool reached_leaves = bottom->next_node();
  while (reached_leaves && !bottom->leaf_level()) {
    if (static_cast<int>(levels.size()) >= kMaxLevels) {
      observer.damage(bottom->position(), "lies " + std::to_string(kMaxLevels) +
                                              " levels below the root: the tree is deeper than any sound one");
      reached_leaves = false;
      break;
    }
    levels.push_back(std::make_unique<LevelWalk>(info, map, observer, bottom,
                                                 static_cast<int>(levels.size())));
    bottom = levels.back().get();
    reached_leaves = bottom->next_node();
  }
  if (reached_leaves) {
    summary.leftmost_leaf = bottom->position();
    // The body is empty because next_node does the checks, and the levels above move along as
    // their entries are drawn.
    while (bottom->next_node()) {
    }
  }
  // Entries of the levels above that the walk below never took name nodes
  // it could not reach in order.
  for (size_t l = levels.size() - 1; l-- > 0;) {
    ParentEntry* entry = nullptr;
    while (levels[l]->peek(&entry)) {
      observer.damage(entry->node, "entry " + std::to_string(entry->n) + " names node " +
                                       std::to_string(entry->child) +
                                       ", which the level below does not reach in key order");
      levels[l]->take(*entry);
    }
  }
  summary.levels = static_cast<int>(levels.size());
  // Nodes that were read but refused by header_fits are counted too; those that could not be read
  // are not.
  for (const auto& level : levels) summary.nodes += level->nodes();
  return summary;
}

}  // namespace inspect
