// The index node as it lies in the file: a 14-byte header, then the key area.
//
//   offset  width  field
//   0       u32    right_sibling   next node right on this level; 0 = none
//   4       u32    left_sibling    next node left; 0 = none
//   8       u16    entry_count
//   10      u16    bytes_used      not consulted when reading
//   12      u8     leaf            1 = leaf
//   13      i8     member          member number of the owning index
//   14      ...    key area
#pragma once

#include <cstdint>

#include "isam/coding.h"
#include "isam/engine_state.h"

inline constexpr int kNodeHeaderSize = 14;

// Entry layouts: 0 leaf of an index with duplicates (key only, its suffix is
// the record position); 1 any node of an index without duplicates (position,
// key); 3 non-leaf of an index with duplicates (child position, key).
inline constexpr uint8_t kLayoutKeyOnly = 0;
inline constexpr uint8_t kLayoutPointer = 1;
inline constexpr uint8_t kLayoutPointerSuffix = 3;

inline constexpr int kCompressLeading = 0x04;
inline constexpr int kCompressTrailing = 0x08;

inline NodeHeader decode_node_header(const uint8_t* p) {
  NodeHeader h;
  h.right_sibling = get_u32le(p + 0);
  h.left_sibling = get_u32le(p + 4);
  h.entry_count = get_u16le(p + 8);
  h.bytes_used = get_u16le(p + 10);
  h.leaf = p[12];
  h.member = static_cast<int8_t>(p[13]);
  return h;
}

inline void encode_node_header(uint8_t* p, const NodeHeader& h) {
  put_u32le(p + 0, h.right_sibling);
  put_u32le(p + 4, h.left_sibling);
  put_u16le(p + 8, h.entry_count);
  put_u16le(p + 10, h.bytes_used);
  p[12] = h.leaf;
  p[13] = static_cast<uint8_t>(h.member);
}
