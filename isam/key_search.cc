// Key comparison, the search inside one node, and the exact search of an
// index: from the root down to a leaf, then along the leaf level.
//
// The trees are B-link trees: every node bounds its keys from above (a leaf by
// its high key, a non-leaf node by its last entry), and a key beyond that bound
// lives in the node's right sibling, which is where a search goes next. So a
// search stays correct while another program splits a node under it.
#include "isam/key_search.h"

#include <algorithm>

#include "host/file_io.h"
#include "isam/fatal_codes.h"
#include "isam/file_header.h"
#include "isam/file_layer.h"
#include "isam/header_format.h"
#include "isam/node_entries.h"
#include "isam/node_format.h"
#include "isam/node_pool.h"
#include "isam/search_trace.h"

namespace {

constexpr uint8_t kDescendingFlag = 0x10;
constexpr uint8_t kBackwardKeys = 1;
constexpr int kLinearScanAt = 3;  // candidates left when bisection stops

// Nodes fetched by the search under way, and the most one search of each index
// may fetch: a sound search visits every node at most once, so it can never
// fetch more nodes than the index file holds. The limit is only worked out
// (one size query of the file) when a search passes it; until then it is
// kWalkUnchecked, more than the height of any tree plus a few moves right,
// so a sound lookup costs no size query.
// The count, the limits and what the search reached (for key_search_exact
// to record) are the engine record's walk_ fields.
constexpr int64_t kWalkUnchecked = 64;

int64_t nodes_the_file_can_hold(Engine& e, FileControl& index) {
  const FileControl& host = file_host(e, index);
  const int64_t node_size = std::max<int64_t>(hdr_node_size(host.header), 1);
  int64_t size = host::file_size(host.os_handle);
  // Should the size be unknown, positions are 32-bit: no file holds more.
  if (size < 0) size = INT64_C(0x100000000);
  return size / node_size + 1;
}

NodeBuffer* fetch_on_walk(Engine& e, int32_t position, FileControl& index) {
  ++e.walk_count;
  const int number = index.own_number;
  int64_t no_table_entry = 0;
  int64_t& limit = (number >= 0 && number < kMaxSlots) ? e.walk_limit[number] : no_table_entry;
  if (e.walk_count > limit && e.walk_count > kWalkUnchecked) {
    limit = nodes_the_file_can_hold(e, index);
    if (e.walk_count > limit) isam_fatal(e, fatal::walk_too_long);
  }
  return node_fetch(e, position, index);
}

FileControl& owner_of(Engine& e, const NodeBuffer& node) { return e.file_controls[node.node_file]; }

bool is_leaf(const NodeBuffer& node) { return node.header.leaf == 1; }

// Tells the observer, when there is one, what the search decided in a node.
// The chosen entry's key is fetched again only then; the walk has already
// addressed that entry, so the node's cursor stays where it was.
void trace_step(Engine& e, NodeBuffer& node, int result, int32_t next) {
  if (e.search_trace == nullptr) return;
  SearchStep step{node.node_position, is_leaf(node), node.header.entry_count, result,
                  next, nullptr};
  if (result > 0) step.entry_key = node_entry_key(e, node, result);
  e.search_trace->step(e.search_trace->context, step);
}

int compare_with_entry(Engine& e, NodeBuffer& node, const uint8_t* key, int n) {
  return key_compare(e, key, node_entry_key(e, node, n), owner_of(e, node));
}

// Narrows [lo, hi] of an uncompressed node by bisection until at most three
// candidates are left; returns the entry when one equals the key, else 0.
int bisect(Engine& e, NodeBuffer& node, const uint8_t* key, int& lo, int& hi) {
  while (hi - lo + 1 > kLinearScanAt) {
    const int mid = lo + (hi - lo + 1) / 2;
    const int c = compare_with_entry(e, node, key, mid);
    if (c == 0) return mid;
    if (c > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // The midpoint keeps at least one candidate; crossed bounds would mean a
  // broken search, not a damaged node.
  if (hi < lo) isam_fatal(e, fatal::bisection_crossed);
  return 0;
}

// A compressed node's scan starts behind the entry held expanded when the key
// lies beyond it; returns that entry when it equals the key, else 0.
int skip_to_cursor(Engine& e, NodeBuffer& node, const uint8_t* key, int& lo) {
  if (node.current_entry == 0) return 0;
  const int c = compare_with_entry(e, node, key, node.current_entry);
  if (c == 0) return node.current_entry;
  if (c > 0) lo = node.current_entry + 1;
  return 0;
}

}  // namespace

bool key_type_known(uint8_t key_type) {
  const uint8_t type = key_type & static_cast<uint8_t>(~kDescendingFlag);
  return type == kBackwardKeys || (type & ~(kCompressLeading | kCompressTrailing)) == 0;
}

int16_t key_compare(Engine& e, const uint8_t* a, const uint8_t* b, FileControl& index) {
  const int length = hdr_key_length(index.header);
  const uint8_t type = hdr_key_type(index.header) & static_cast<uint8_t>(~kDescendingFlag);
  if (type == kBackwardKeys) {
    for (int i = length - 1; i >= 0; --i) {
      if (a[i] != b[i]) return static_cast<int16_t>(a[i] - b[i]);
    }
    return 0;
  }
  if (!key_type_known(type)) isam_fatal(e, fatal::unknown_key_type);
  for (int i = 0; i < length; ++i) {
    if (a[i] != b[i]) return static_cast<int16_t>(a[i] > b[i] ? i + 1 : -(i + 1));
  }
  return 0;
}

int node_search(Engine& e, NodeBuffer& node, const uint8_t* key, char mode) {
  FileControl& index = owner_of(e, node);
  const int count = node.header.entry_count;
  const bool compressed = node.compression != 0;

  if (is_leaf(node)) {
    if (key_compare(e, key, node_high_key(e, node), index) > 0) return kMoveRight;
  } else if (!compressed && count >= 1) {
    if (compare_with_entry(e, node, key, count) > 0) return kMoveRight;
  }
  if (count == 0) return kNotHere;

  int lo = 1;
  int hi = count;
  const int found = compressed ? skip_to_cursor(e, node, key, lo) : bisect(e, node, key, lo, hi);
  if (found != 0) return found;

  for (int i = lo; i <= hi; ++i) {
    const int c = compare_with_entry(e, node, key, i);
    if (c > 0) continue;
    if (c == 0) return i;
    return mode == kSearchExact ? kNotHere : i;
  }
  return (compressed && !is_leaf(node)) ? kMoveRight : kNotHere;
}

int32_t node_root(Engine& e, FileControl& index) {
  if (e.shared_access) {
    FileControl& host = file_host(e, index);
    if ((hdr_mode(host.header) & shared) != 0 && hdr_read(e, host) != 0) return 0;
  }
  return hdr_root(index.header);
}

int32_t key_descend(Engine& e, FileControl& index, const uint8_t* key) {
  e.walk_count = 0;
  e.walk_leaf = 0;
  e.walk_slot = 0;
  int32_t position = node_root(e, index);
  if (position == 0) return 0;

  NodeBuffer* node = nullptr;
  for (;;) {
    node = fetch_on_walk(e, position, index);
    if (node == nullptr) return 0;
    if (is_leaf(*node)) break;
    const int r = node_search(e, *node, key, kSearchDescend);
    if (r == kNotHere) {
      trace_step(e, *node, r, 0);
      isam_fatal(e, fatal::empty_branch);
    }
    position = r == kMoveRight ? static_cast<int32_t>(node->header.right_sibling)
                               : node_child(e, *node, r);
    trace_step(e, *node, r, position);
    if (position == 0) isam_fatal(e, fatal::zero_position_in_tree);
  }
  return key_search_leaf(e, key, index, node);
}

int32_t key_search_leaf(Engine& e, const uint8_t* key, FileControl& index, NodeBuffer* node) {
  for (;;) {
    e.walk_leaf = node->node_position;
    const int r = node_search(e, *node, key, kSearchExact);
    if (r == kNotHere) {
      trace_step(e, *node, r, 0);
      return 0;
    }
    if (r != kMoveRight) {
      e.walk_slot = static_cast<int16_t>(r);
      const int32_t position = node_record_position(e, *node, r);
      trace_step(e, *node, r, position);
      return position;
    }
    trace_step(e, *node, r, static_cast<int32_t>(node->header.right_sibling));
    node = fetch_on_walk(e, static_cast<int32_t>(node->header.right_sibling), index);
    if (node == nullptr) return 0;
  }
}

int32_t key_search_exact(Engine& e, int16_t key_number, const uint8_t* key) {
  e.file_error = 0;
  FileControl* index = file_get(e, key_number);
  if (index == nullptr) return 0;
  const int32_t position = key_descend(e, *index, key);
  // On a miss these hold the last leaf searched (0 when none was reached)
  // and entry 0.
  index->current_node = e.walk_leaf;
  index->current_slot = e.walk_slot;
  return position;
}
