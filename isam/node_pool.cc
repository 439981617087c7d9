// The node buffer pool: a fixed table of buffers, each holding one node of
// one index member, replaced least recently used first by 16-bit stamps.
#include "isam/node_pool.h"

#include <cstring>

#include "isam/fatal_codes.h"
#include "isam/file_layer.h"
#include "isam/node_format.h"

inline namespace TOBRAX_ENGINE_VARIANT {

namespace {

constexpr uint8_t kLeafNode = 1;

// The pool can hold no more buffers than fit one 16-bit node-image block of
// the smallest image size (one sector).
constexpr int kMaxPoolBuffers = 0xFFFF / (kSectorSize + kImageSpare);
uint16_t renumbered[kMaxPoolBuffers];

bool host_is_shared(FileControl& index) {
  return (hdr_mode(file_host(index).header) & shared) != 0;
}

// Ranks the stamps in use 1..k in their present order, ties in table order,
// and returns k.
uint16_t renumber_stamps() {
  const int count = buffer_count < kMaxPoolBuffers ? buffer_count : kMaxPoolBuffers;
  uint16_t in_use = 0;
  for (int i = 0; i < count; ++i) {
    const uint16_t stamp = node_buffers[i].node_stamp;
    if (stamp == 0) continue;
    uint16_t rank = 1;
    for (int j = 0; j < count; ++j) {
      const uint16_t other = node_buffers[j].node_stamp;
      if (other != 0 && (other < stamp || (other == stamp && j < i))) ++rank;
    }
    renumbered[i] = rank;
    ++in_use;
  }
  for (int i = 0; i < count; ++i) {
    if (node_buffers[i].node_stamp != 0) node_buffers[i].node_stamp = renumbered[i];
  }
  return in_use;
}

uint16_t smallest_stamp_in_use() {
  uint16_t smallest = 0xFFFF;
  for (int i = 0; i < buffer_count; ++i) {
    const uint16_t stamp = node_buffers[i].node_stamp;
    if (stamp != 0 && stamp < smallest) smallest = stamp;
  }
  return smallest;
}

// The clock has wrapped: shift every stamp in use down so that the oldest
// gets 1, and restart the clock just above the newest.
void renormalise_stamps() {
  const uint16_t m = smallest_stamp_in_use();
  if (m == 1) {
    // No room to shift: the stamps in use are renumbered 1..k instead and
    // the clock goes on from k.
    node_clock = static_cast<uint16_t>(renumber_stamps() + 1);
    return;
  }
  const auto shift = static_cast<uint16_t>(m - 1);
  for (int i = 0; i < buffer_count; ++i) {
    NodeBuffer& b = node_buffers[i];
    if (b.node_stamp != 0) b.node_stamp = static_cast<uint16_t>(b.node_stamp - shift);
  }
  node_clock = static_cast<uint16_t>(0xFFFF - shift + 1);
}

// A node size below the header leaves the bytes not read zero.
int16_t read_image(FileControl& host, int32_t position, NodeBuffer& buffer) {
  const uint16_t size = hdr_node_size(host.header);
  if (size < kNodeHeaderSize) {
    std::memset(buffer.image + size, 0, kNodeHeaderSize - size);
  }
  if (size == 0) return 0;  // a length of 0 would mean the record length
  return file_transfer(kTransferRead, host, position, buffer.image, size);
}

void set_shape(FileControl& index, NodeBuffer& buffer) {
  const uint8_t* h = index.header;
  const bool duplicates = hdr_duplicates(h) == 1;
  if (buffer.header.leaf == kLeafNode) {
    buffer.high_key_slot = hdr_leaf_slots(h);
    buffer.byte_capacity = hdr_leaf_bytes(h);
    buffer.entry_layout = duplicates ? kLayoutKeyOnly : kLayoutPointer;
  } else {
    buffer.high_key_slot = hdr_branch_slots(h);
    buffer.byte_capacity = hdr_branch_bytes(h);
    buffer.entry_layout = duplicates ? kLayoutPointerSuffix : kLayoutPointer;
  }
}

}  // namespace

void node_touch(NodeBuffer& buffer) {
  ++node_clock;
  if (node_clock == 0) renormalise_stamps();
  buffer.node_stamp = node_clock;
}

NodeBuffer* node_pick_victim(NodeBuffer& candidate) {
  if (candidate.changed == kBufferChanged && node_write_back(candidate) != 0) {
    return nullptr;
  }
  return &candidate;
}

NodeBuffer* node_fetch(int32_t position, FileControl& index) {
  if (position == 0) isam_fatal(fatal::node_at_zero);
  NodeBuffer* candidate = &node_buffers[0];
  for (int i = 0; i < buffer_count; ++i) {
    NodeBuffer& b = node_buffers[i];
    if (b.node_position == position && b.node_file == index.own_number) {
      if (kSharedAccessBuild) {
        if (b.changed == kBufferChanged) isam_fatal(fatal::changed_buffer_hit);
        // Another node may have changed it since it was read.
        if (host_is_shared(index) && node_read(index, position, b) != 0) {
          return nullptr;
        }
      }
      node_touch(b);
      return &b;
    }
    if (b.node_stamp < candidate->node_stamp) candidate = &b;
  }
  NodeBuffer* victim = node_pick_victim(*candidate);
  if (victim == nullptr) return nullptr;
  if (node_read(index, position, *victim) != 0) return nullptr;
  return victim;
}

int16_t node_read(FileControl& index, int32_t position, NodeBuffer& buffer) {
  node_touch(buffer);
  if (int16_t e = node_load(index, position, buffer)) return e;
  if (buffer.header.member != hdr_member_number(index.header)) isam_fatal(fatal::read_member);
  return 0;
}

int16_t node_load(FileControl& index, int32_t position, NodeBuffer& buffer) {
  const uint8_t* h = index.header;
  buffer.node_position = position;
  buffer.node_file = index.own_number;
  buffer.changed = kBufferClean;
  buffer.node_key_length = hdr_key_length(h);
  buffer.compression = static_cast<int16_t>(hdr_key_type(h) & 0x0C);
  buffer.entry_offset = 0;
  buffer.entry_size = 0;
  buffer.current_entry = 0;

  if (read_image(file_host(index), position, buffer) != 0) {
    // Emptied, so that no later fetch can hit a half-read image.
    buffer.node_file = -1;
    buffer.node_position = 0;
    return file_error;
  }
  buffer.header = decode_node_header(buffer.image);
  set_shape(index, buffer);
  return 0;
}

int16_t node_write_back(NodeBuffer& buffer) {
  FileControl* owner = file_get(buffer.node_file);
  if (owner == nullptr) return file_error;
  if (buffer.header.member != hdr_member_number(owner->header)) {
    isam_fatal(fatal::write_back_member);
  }
  FileControl& host = file_host(*owner);
  encode_node_header(buffer.image, buffer.header);
  const uint16_t size = hdr_node_size(host.header);
  if (size != 0 &&
      file_transfer(kTransferWrite, host, buffer.node_position, buffer.image,
                    size) != 0) {
    return file_error;
  }
  buffer.changed = kBufferClean;
  if (kSharedAccessBuild && (hdr_mode(host.header) & shared) != 0) {
    buffer.node_file = -1;
    buffer.node_position = -1;
  }
  return 0;
}

}  // inline namespace TOBRAX_ENGINE_VARIANT
