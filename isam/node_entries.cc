// Entry accessors of a buffered index node.
//
// The key area starts 14 bytes into the node and ends with the node. Entries
// lie in one of three layouts: 0 (key only; the key's last 4 bytes are the
// record position, most significant first), 1 (4-byte little-endian position,
// then the key) and 3 (4-byte child position, then the key with its suffix).
// Uncompressed entries all have one size; compressed entries (key type bits
// 0x04 leading-byte and 0x08 trailing-pad compression) vary in size and are
// decoded one after another into the buffer's work entry, with a cursor
// (current_entry, entry_offset, entry_size) so that a forward scan decodes
// each entry once.
//
// Every accessor checks that the bytes it addresses lie inside the node; a
// damaged node whose entries or high key would reach past it is a fatal stop
// (or, through the checked accessors, the fatal number handed back).
#include "isam/node_entries.h"

#include <cstring>

#include "isam/fatal_codes.h"
#include "isam/file_layer.h"
#include "isam/header_format.h"
#include "isam/node_format.h"

namespace {

constexpr int kPositionSize = 4;
constexpr int16_t kSound = 0;

bool has_pointer(const NodeBuffer& b) { return b.entry_layout != kLayoutKeyOnly; }
bool has_suffix(const NodeBuffer& b) { return b.entry_layout != kLayoutPointer; }
int pointer_size(const NodeBuffer& b) { return has_pointer(b) ? kPositionSize : 0; }
int suffix_size(const NodeBuffer& b) { return has_suffix(b) ? kPositionSize : 0; }
bool leading_compression(const NodeBuffer& b) { return (b.compression & kCompressLeading) != 0; }
bool trailing_compression(const NodeBuffer& b) { return (b.compression & kCompressTrailing) != 0; }

// Bytes of the key area that belong to the node: the host file's node size
// less the node header. The host is the owning member's slot, or the slot
// hdr_member_number places before it.
long key_area_size(Engine& e, const NodeBuffer& b) {
  if (e.file_controls == nullptr || b.node_file < 0 || b.node_file >= e.file_count) return 0;
  const FileControl& host = file_host(e, e.file_controls[b.node_file]);
  return static_cast<long>(hdr_node_size(host.header)) - kNodeHeaderSize;
}

bool inside(Engine& e, const NodeBuffer& b, long offset, long length) {
  return offset >= 0 && length >= 0 && offset + length <= key_area_size(e, b);
}

// K: the part of a key that compression works on (the suffix is stored whole).
int compressible_length(const NodeBuffer& b) {
  return b.node_key_length - suffix_size(b);
}

// Decodes the entry after the cursor into work_entry and moves the cursor onto
// it. The leading bytes shared with the previous key are left in place.
int16_t decode_next_entry(Engine& e, NodeBuffer& b) {
  b.current_entry = static_cast<int16_t>(b.current_entry + 1);
  b.entry_offset = static_cast<uint16_t>(b.entry_offset + b.entry_size);
  const long at = b.entry_offset;
  const int head = pointer_size(b) + (leading_compression(b) ? 1 : 0) +
                   (trailing_compression(b) ? 1 : 0);
  if (!inside(e, b, at, head)) return fatal::entry_outside_node;

  const uint8_t* in = b.key_area + at;
  uint8_t* out = b.work_entry;
  if (has_pointer(b)) {
    std::memcpy(out, in, kPositionSize);
    out += kPositionSize;
    in += kPositionSize;
  }
  int lead = 0;
  int pad = 0;
  if (leading_compression(b)) lead = *in++;
  if (trailing_compression(b)) {
    pad = *in++;
    b.current_pad = static_cast<int16_t>(pad);
  }
  const int compressible = compressible_length(b);
  if (lead + pad > compressible) return fatal::entry_counts_too_long;

  const int stored = compressible - lead - pad;
  if (!inside(e, b, at + head, stored + suffix_size(b))) return fatal::entry_outside_node;
  out += lead;
  std::memcpy(out, in, static_cast<size_t>(stored));
  out += stored;
  in += stored;
  std::memset(out, kKeyPadByte, static_cast<size_t>(pad));
  out += pad;
  if (has_suffix(b)) std::memcpy(out, in, kPositionSize);
  b.entry_size = static_cast<uint16_t>(head + stored + suffix_size(b));
  return kSound;
}

int16_t uncompressed_entry_key(Engine& e, NodeBuffer& b, int n, const uint8_t** key) {
  const int size = b.node_key_length + pointer_size(b);
  const long offset = static_cast<long>(size) * (n - 1);
  if (!inside(e, b, offset, size)) return fatal::entry_outside_node;
  b.current_entry = static_cast<int16_t>(n);
  b.entry_size = static_cast<uint16_t>(size);
  b.entry_offset = static_cast<uint16_t>(offset);
  *key = b.key_area + offset + pointer_size(b);
  return kSound;
}

int16_t expand(Engine& e, NodeBuffer& buffer, int n, const uint8_t** key) {
  if (n < 1 || n > buffer.header.entry_count + 1) return fatal::entry_out_of_range;
  *key = buffer.work_entry + pointer_size(buffer);
  if (buffer.current_entry == n) return kSound;

  int remaining = n - buffer.current_entry;
  if (buffer.current_entry > n) {
    buffer.entry_offset = 0;
    buffer.entry_size = 0;
    buffer.current_entry = 0;
    remaining = n;
  }
  for (; remaining > 0; --remaining) {
    if (int16_t fault = decode_next_entry(e, buffer)) return fault;
  }
  return kSound;
}

int16_t entry_key(Engine& e, NodeBuffer& buffer, int n, const uint8_t** key) {
  if (buffer.compression != 0) return expand(e, buffer, n, key);
  return uncompressed_entry_key(e, buffer, n, key);
}

// A leaf's high key lies whole in the slot high_key_slot would take if every
// entry had its largest size.
int16_t high_key(Engine& e, NodeBuffer& buffer, const uint8_t** key) {
  if (buffer.high_key_slot < 1) return fatal::entry_outside_node;
  const int largest_entry = buffer.node_key_length +
                            (leading_compression(buffer) ? 1 : 0) +
                            (trailing_compression(buffer) ? 1 : 0) +
                            pointer_size(buffer);
  const long offset =
      static_cast<long>(buffer.high_key_slot - 1) * largest_entry + pointer_size(buffer);
  if (!inside(e, buffer, offset, buffer.node_key_length)) return fatal::entry_outside_node;
  *key = buffer.key_area + offset;
  return kSound;
}

// The pointer stored before the key, or in layout 0 the key's own suffix; a
// key shorter than the suffix would put it outside the entry.
int16_t pointer(Engine& e, NodeBuffer& buffer, int n, int32_t* position) {
  if (!has_pointer(buffer) && buffer.node_key_length < kPositionSize) {
    return fatal::entry_outside_node;
  }
  const uint8_t* key = nullptr;
  if (int16_t fault = entry_key(e, buffer, n, &key)) return fault;
  *position = has_pointer(buffer)
                  ? get_i32le(key - kPositionSize)
                  : static_cast<int32_t>(get_u32be(key + buffer.node_key_length - kPositionSize));
  return kSound;
}

void stop_on(Engine& e, int16_t fault) {
  if (fault != kSound) isam_fatal(e, fault);
}

// A checked accessor leaves no half-moved cursor behind a fault.
int16_t reset_on(NodeBuffer& buffer, int16_t fault) {
  if (fault != kSound) {
    buffer.current_entry = 0;
    buffer.entry_offset = 0;
    buffer.entry_size = 0;
  }
  return fault;
}

}  // namespace

const uint8_t* node_entry_key(Engine& e, NodeBuffer& buffer, int n) {
  const uint8_t* key = nullptr;
  stop_on(e, entry_key(e, buffer, n, &key));
  return key;
}

const uint8_t* node_expand(Engine& e, NodeBuffer& buffer, int n) {
  const uint8_t* key = nullptr;
  stop_on(e, expand(e, buffer, n, &key));
  return key;
}

const uint8_t* node_high_key(Engine& e, NodeBuffer& buffer) {
  const uint8_t* key = nullptr;
  stop_on(e, high_key(e, buffer, &key));
  return key;
}

int32_t node_child(Engine& e, NodeBuffer& buffer, int n) {
  if (buffer.entry_layout == kLayoutKeyOnly) isam_fatal(e, fatal::child_of_layout0);
  int32_t position = 0;
  stop_on(e, pointer(e, buffer, n, &position));
  return position;
}

int32_t node_record_position(Engine& e, NodeBuffer& buffer, int n) {
  int32_t position = 0;
  stop_on(e, pointer(e, buffer, n, &position));
  return position;
}

int16_t node_entry_key_checked(Engine& e, NodeBuffer& buffer, int n, const uint8_t** key) {
  return reset_on(buffer, entry_key(e, buffer, n, key));
}

int16_t node_high_key_checked(Engine& e, NodeBuffer& buffer, const uint8_t** key) {
  return reset_on(buffer, high_key(e, buffer, key));
}

int16_t node_pointer_checked(Engine& e, NodeBuffer& buffer, int n, int32_t* position) {
  return reset_on(buffer, pointer(e, buffer, n, position));
}

int node_first_entry_lead(Engine& e, const NodeBuffer& buffer) {
  if (!leading_compression(buffer) || !inside(e, buffer, 0, pointer_size(buffer) + 1)) return 0;
  return buffer.key_area[pointer_size(buffer)];
}
