// The node buffer pool: a fixed table of buffers, each holding one node of
// one index member, replaced least recently used first by 16-bit stamps.
#include "isam/node_pool.h"

#include <cstring>

#include "isam/fatal_codes.h"
#include "isam/file_layer.h"
#include "isam/node_format.h"

namespace {

constexpr uint8_t kLeafNode = 1;


bool host_is_shared(Engine& e, FileControl& index) {
  return (hdr_mode(file_host(e, index).header) & shared) != 0;
}

// Ranks the stamps in use 1..k in their present order, ties in table order,
// and returns k.
uint16_t renumber_stamps(Engine& e) {
  const int count = e.buffer_count < kMaxPoolBuffers ? e.buffer_count : kMaxPoolBuffers;
  uint16_t in_use = 0;
  for (int i = 0; i < count; ++i) {
    const uint16_t stamp = e.node_buffers[i].node_stamp;
    if (stamp == 0) continue;
    uint16_t rank = 1;
    for (int j = 0; j < count; ++j) {
      const uint16_t other = e.node_buffers[j].node_stamp;
      if (other != 0 && (other < stamp || (other == stamp && j < i))) ++rank;
    }
    e.renumbered[i] = rank;
    ++in_use;
  }
  for (int i = 0; i < count; ++i) {
    if (e.node_buffers[i].node_stamp != 0) e.node_buffers[i].node_stamp = e.renumbered[i];
  }
  return in_use;
}

uint16_t smallest_stamp_in_use(Engine& e) {
  uint16_t smallest = 0xFFFF;
  for (int i = 0; i < e.buffer_count; ++i) {
    const uint16_t stamp = e.node_buffers[i].node_stamp;
    if (stamp != 0 && stamp < smallest) smallest = stamp;
  }
  return smallest;
}

// The clock has wrapped: shift every stamp in use down so that the oldest
// gets 1, and restart the clock just above the newest.
void renormalise_stamps(Engine& e) {
  const uint16_t m = smallest_stamp_in_use(e);
  if (m == 1) {
    // No room to shift: the stamps in use are renumbered 1..k instead and
    // the clock goes on from k.
    e.node_clock = static_cast<uint16_t>(renumber_stamps(e) + 1);
    return;
  }
  const auto shift = static_cast<uint16_t>(m - 1);
  for (int i = 0; i < e.buffer_count; ++i) {
    NodeBuffer& b = e.node_buffers[i];
    if (b.node_stamp != 0) b.node_stamp = static_cast<uint16_t>(b.node_stamp - shift);
  }
  e.node_clock = static_cast<uint16_t>(0xFFFF - shift + 1);
}

// A node size below the header leaves the bytes not read zero.
int16_t read_image(Engine& e, FileControl& host, int32_t position, NodeBuffer& buffer) {
  const uint16_t size = hdr_node_size(host.header);
  if (size < kNodeHeaderSize) {
    std::memset(buffer.image + size, 0, kNodeHeaderSize - size);
  }
  if (size == 0) return 0;  // a length of 0 would mean the record length
  return file_transfer(e, kTransferRead, host, position, buffer.image, size);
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

void node_touch(Engine& e, NodeBuffer& buffer) {
  ++e.node_clock;
  if (e.node_clock == 0) renormalise_stamps(e);
  buffer.node_stamp = e.node_clock;
}

NodeBuffer* node_pick_victim(Engine& e, NodeBuffer& candidate) {
  if (candidate.changed == kBufferChanged && node_write_back(e, candidate) != 0) {
    return nullptr;
  }
  return &candidate;
}

NodeBuffer* node_fetch(Engine& e, int32_t position, FileControl& index) {
  if (position == 0) isam_fatal(e, fatal::node_at_zero);
  NodeBuffer* candidate = &e.node_buffers[0];
  for (int i = 0; i < e.buffer_count; ++i) {
    NodeBuffer& b = e.node_buffers[i];
    if (b.node_position == position && b.node_file == index.own_number) {
      if (e.shared_access) {
        if (b.changed == kBufferChanged) isam_fatal(e, fatal::changed_buffer_hit);
        // Another node may have changed it since it was read.
        if (host_is_shared(e, index) && node_read(e, index, position, b) != 0) {
          return nullptr;
        }
      }
      node_touch(e, b);
      return &b;
    }
    if (b.node_stamp < candidate->node_stamp) candidate = &b;
  }
  NodeBuffer* victim = node_pick_victim(e, *candidate);
  if (victim == nullptr) return nullptr;
  if (node_read(e, index, position, *victim) != 0) return nullptr;
  return victim;
}

int16_t node_read(Engine& e, FileControl& index, int32_t position, NodeBuffer& buffer) {
  node_touch(e, buffer);
  if (int16_t failed = node_load(e, index, position, buffer)) return failed;
  if (buffer.header.member != hdr_member_number(index.header)) isam_fatal(e, fatal::read_member);
  return 0;
}

int16_t node_load(Engine& e, FileControl& index, int32_t position, NodeBuffer& buffer) {
  const uint8_t* h = index.header;
  buffer.node_position = position;
  buffer.node_file = index.own_number;
  buffer.changed = kBufferClean;
  buffer.node_key_length = hdr_key_length(h);
  buffer.compression = static_cast<int16_t>(hdr_key_type(h) & 0x0C);
  buffer.entry_offset = 0;
  buffer.entry_size = 0;
  buffer.current_entry = 0;

  if (read_image(e, file_host(e, index), position, buffer) != 0) {
    // Emptied, so that no later fetch can hit a half-read image.
    buffer.node_file = -1;
    buffer.node_position = 0;
    return e.file_error;
  }
  buffer.header = decode_node_header(buffer.image);
  set_shape(index, buffer);
  return 0;
}

int16_t node_write_back(Engine& e, NodeBuffer& buffer) {
  FileControl* owner = file_get(e, buffer.node_file);
  if (owner == nullptr) return e.file_error;
  if (buffer.header.member != hdr_member_number(owner->header)) {
    isam_fatal(e, fatal::write_back_member);
  }
  FileControl& host = file_host(e, *owner);
  encode_node_header(buffer.image, buffer.header);
  const uint16_t size = hdr_node_size(host.header);
  if (size != 0 &&
      file_transfer(e, kTransferWrite, host, buffer.node_position, buffer.image,
                    size) != 0) {
    return e.file_error;
  }
  buffer.changed = kBufferClean;
  if (e.shared_access && (hdr_mode(host.header) & shared) != 0) {
    buffer.node_file = -1;
    buffer.node_position = -1;
  }
  return 0;
}
