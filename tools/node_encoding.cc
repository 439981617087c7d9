// Index nodes as they lie in an index file: the 14-byte node header, the
// entries back to back from the start of the key area, and in a leaf the
// high key, whole and uncompressed, in its fixed slot.
//
// A compressed entry is: the pointer (layouts 1 and 3), L (bit 0x04: leading
// bytes shared with the previous entry's key), T (bit 0x08: blanks that end
// the compressible part), the rest of the compressible part, then for
// layouts 0 and 3 the 4-byte position suffix stored whole.
#include <algorithm>
#include <stdexcept>

#include "tools/fileset_writer.h"

namespace tools {

namespace {

// Bytes of the key that L and T may cover: the whole key in layout 1, all but the last 4 in
// layouts 0 and 3. The subtraction is unsigned and would wrap for a key shorter than 4;
// check_shape refuses such a key with duplicates, and entry_layout gives layouts 0 and 3 only to
// shapes with duplicates.
size_t compressible_length(const IndexShape& shape, int layout) {
  return layout == 1 ? shape.key_length : shape.key_length - 4u;
}

void check_shape(const IndexShape& shape) {
  if (shape.key_length == 0 || shape.key_length > kMaxKeyLength)
    throw std::invalid_argument("key length must be 1 to 64");
  // Exactly 4 is allowed: the compressible part is then empty and the suffix is the whole key.
  if (shape.duplicates && shape.key_length < 4)
    throw std::invalid_argument("a key with duplicates holds its 4-byte suffix");
  // At least one byte must remain, since the slot figures below divide node_size - kNodeHeaderSize
  // and an unsigned result must not wrap.
  if (shape.node_size <= kNodeHeaderSize)
    throw std::invalid_argument("node size leaves no key area");
}

// An empty span gives 0, which is how the first entry of a node comes to be stored with L = 0.
size_t shared_prefix(std::span<const uint8_t> a, std::span<const uint8_t> b,
                     size_t limit) {
  size_t n = 0;
  while (n < limit && n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// A part made up wholly of kPadByte counts in full, and an empty one gives 0.
size_t trailing_pad(std::span<const uint8_t> part) {
  size_t n = 0;
  while (n < part.size() && part[part.size() - 1 - n] == kPadByte) ++n;
  return n;
}

void check_fits(size_t end, size_t limit, const char* what) {
  if (end > limit) throw std::invalid_argument(what);
}

// L and T of a key that follows previous in a node of this layout.
struct Compression {
  size_t lead = 0;
  size_t pad = 0;
};

// Both counts stay within the first k bytes, so the position suffix is neither shared nor trimmed.
Compression compression_of(const IndexShape& shape, size_t k,
                           std::span<const uint8_t> key,
                           std::span<const uint8_t> previous_key) {
  Compression c;
  if (shape.key_type & kLeadingCompression)
    c.lead = shared_prefix(previous_key, key, k);
  // The cap keeps L and T from covering the same bytes. With k = 6 and a key of 2 letters and 4
  // pad bytes that repeats the previous key, L is 6 and T becomes min(4, 0) = 0; uncapped, k - L -
  // T would fall below zero.
  if (shape.key_type & kTrailingCompression)
    c.pad = std::min(trailing_pad(key.first(k)), k - c.lead);
  return c;
}

size_t flag_bytes(const IndexShape& shape) {
  return ((shape.key_type & kLeadingCompression) ? 1 : 0) +
         ((shape.key_type & kTrailingCompression) ? 1 : 0);
}

void check_key(const IndexShape& shape, std::span<const uint8_t> key) {
  check_shape(shape);
  if (key.size() != shape.key_length)
    throw std::invalid_argument("entry key is not key_length bytes");
}

// Writes the stored form of key after previous at out; returns its size.
size_t put_entry(const IndexShape& shape, bool leaf, uint32_t pointer,
                 std::span<const uint8_t> key,
                 std::span<const uint8_t> previous_key, uint8_t* out) {
  const int layout = entry_layout(shape, leaf);
  const size_t k = compressible_length(shape, layout);
  const Compression c = compression_of(shape, k, key, previous_key);
  uint8_t* at = out;
  if (layout_has_pointer(layout)) {
    put_u32le(at, pointer);
    at += 4;
  }
  // L and T are at most k, and so at most 64 once check_key has passed the shape, which fits a
  // byte.
  if (shape.key_type & kLeadingCompression) *at++ = static_cast<uint8_t>(c.lead);
  if (shape.key_type & kTrailingCompression) *at++ = static_cast<uint8_t>(c.pad);
  // With k = 8, L = 3 and T = 2 this copies bytes 3 to 5.
  at = std::copy(key.begin() + static_cast<std::ptrdiff_t>(c.lead),
                 key.begin() + static_cast<std::ptrdiff_t>(k - c.pad), at);
  if (layout != 1) at = std::copy(key.begin() + static_cast<std::ptrdiff_t>(k), key.end(), at);
  return static_cast<size_t>(at - out);
}

}  // namespace

// Without duplicates leaf and branch entries share layout 1; with them only the branch entry
// carries a pointer.
int entry_layout(const IndexShape& shape, bool leaf) {
  if (!shape.duplicates) return 1;
  return leaf ? 0 : 3;
}

bool layout_has_pointer(int layout) { return layout != 0; }

// The size with L = T = 0. A 10-byte key with both compressions and a pointer takes 10 + 2 + 4 =
// 16 bytes; the position suffix is already part of key_length.
size_t max_entry_size(const IndexShape& shape, bool leaf) {
  size_t size = shape.key_length;
  if (shape.key_type & kLeadingCompression) ++size;
  if (shape.key_type & kTrailingCompression) ++size;
  if (layout_has_pointer(entry_layout(shape, leaf))) size += 4;
  return size;
}

// Whole entries of the largest size that fit the key area: a 512-byte node with 16-byte entries
// has 498 / 16 = 31 slots.
int16_t standard_slots(const IndexShape& shape, bool leaf) {
  check_shape(shape);
  return static_cast<int16_t>((shape.node_size - kNodeHeaderSize) /
                              max_entry_size(shape, leaf));
}

// A figure of 0 in the shape means none was given, so the standard one is computed.
int16_t leaf_slots(const IndexShape& shape) {
  return shape.leaf_slots != 0 ? shape.leaf_slots : standard_slots(shape, true);
}

int16_t branch_slots(const IndexShape& shape) {
  return shape.branch_slots != 0 ? shape.branch_slots
                                 : standard_slots(shape, false);
}

// One slot is held back for the high key: 31 slots of 16 bytes leave 480 for entries.
size_t leaf_capacity(const IndexShape& shape) {
  const int16_t slots = leaf_slots(shape);
  return slots < 1 ? 0 : (slots - 1u) * max_entry_size(shape, true);
}

// A slot figure given in the shape can exceed what the node holds, so the area caps it. No slot is
// held back, as branches store no high key.
size_t branch_capacity(const IndexShape& shape) {
  const size_t area = shape.node_size - kNodeHeaderSize;
  const int16_t slots = branch_slots(shape);
  return slots < 1 ? 0
                   : std::min(area, slots * max_entry_size(shape, false));
}

// The high key sits in the last slot, at the place a key would have after its pointer: 14 + 30 *
// 16 + 4 = 498 for 31 slots of 16 bytes.
size_t high_key_offset(const IndexShape& shape) {
  const int16_t slots = leaf_slots(shape);
  if (slots < 1) throw std::invalid_argument("leaf slot figure below 1");
  const size_t pointer = layout_has_pointer(entry_layout(shape, true)) ? 4 : 0;
  return kNodeHeaderSize + (slots - 1u) * max_entry_size(shape, true) + pointer;
}

// Must stay in step with put_entry, because encode_node checks the room with this figure before it
// writes.
size_t encoded_entry_size(const IndexShape& shape, bool leaf,
                          std::span<const uint8_t> key,
                          std::span<const uint8_t> previous_key) {
  check_key(shape, key);
  const int layout = entry_layout(shape, leaf);
  const size_t k = compressible_length(shape, layout);
  const Compression c = compression_of(shape, k, key, previous_key);
  return (layout_has_pointer(layout) ? 4 : 0) + flag_bytes(shape) +
         (k - c.lead - c.pad) + (layout == 1 ? 0 : 4);
}

Bytes encode_entry(const IndexShape& shape, bool leaf, const NodeEntry& entry,
                   std::span<const uint8_t> previous_key) {
  check_key(shape, entry.key);
  Bytes out(max_entry_size(shape, leaf));
  out.resize(put_entry(shape, leaf, entry.pointer, entry.key, previous_key, out.data()));
  return out;
}

size_t encoded_entries_size(const IndexShape& shape, bool leaf,
                            const std::vector<NodeEntry>& entries) {
  size_t total = 0;
  std::span<const uint8_t> previous;
  for (const NodeEntry& e : entries) {
    total += encoded_entry_size(shape, leaf, e.key, previous);
    // The span refers to the key inside entries and copies nothing.
    previous = e.key;
  }
  return total;
}

Bytes encode_node(const IndexShape& shape, const NodeContent& node) {
  check_shape(shape);
  Bytes image(shape.node_size, 0);
  size_t at = kNodeHeaderSize;
  std::span<const uint8_t> previous;
  for (const NodeEntry& e : node.entries) {
    check_key(shape, e.key);
    // Tested before the write, so put_entry stays inside the image.
    check_fits(at + encoded_entry_size(shape, node.leaf, e.key, previous), image.size(),
               "entries overrun the node");
    at += put_entry(shape, node.leaf, e.pointer, e.key, previous, &image[at]);
    previous = e.key;
  }
  const size_t used = at - kNodeHeaderSize;

  // A branch's high key is ignored, and a leaf without one may use the slot for entries.
  if (node.leaf && !node.high_key.empty()) {
    if (node.high_key.size() != shape.key_length)
      throw std::invalid_argument("high key is not key_length bytes");
    const size_t slot = high_key_offset(shape);
    // The limit is the start of the slot, 4 bytes before the key when the layout has a pointer.
    check_fits(at, slot - (layout_has_pointer(entry_layout(shape, true)) ? 4 : 0),
               "leaf entries overrun the high-key slot");
    check_fits(slot + shape.key_length, image.size(),
               "high-key slot lies beyond the node");
    std::copy(node.high_key.begin(), node.high_key.end(),
              image.begin() + static_cast<std::ptrdiff_t>(slot));
  }

  put_u32le(&image[0], node.right);
  put_u32le(&image[4], node.left);
  // Overrides go in unchecked, so the header can state figures that differ from the entries
  // written.
  put_u16le(&image[8], node.entry_count_override.value_or(
                           static_cast<uint16_t>(node.entries.size())));
  put_u16le(&image[10], node.bytes_used_override.value_or(
                            static_cast<uint16_t>(used)));
  image[12] = node.leaf_byte_override.value_or(node.leaf ? 1 : 0);
  image[13] = static_cast<uint8_t>(node.member);
  return image;
}

}  // namespace tools
