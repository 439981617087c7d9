// Headers, file images and the files themselves. The header block holds one
// 64-byte header per member, little-endian, each field at a fixed offset.
#include "tools/fileset_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tools {

// Splits the value by shifts, not by copying memory, so the stored order is the same on any host:
// 0x0061 becomes 61 00.
void put_u16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Shifts by 24, 16, 8, then 0. With the top byte first, a byte-by-byte comparison ranks stored
// values as numbers: 255 is 00 00 00 FF and 256 is 00 00 01 00, which sorts after it.
void put_u32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

uint16_t get_u16le(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get_u32le(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t get_u32be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

Bytes be32(uint32_t v) {
  Bytes out(4);
  put_u32be(out.data(), v);
  return out;
}

Bytes padded(std::string_view text, size_t length, uint8_t fill) {
  Bytes out(length, fill);
  // Copies the shorter of the two lengths: longer text is cut, and shorter text leaves the fill
  // bytes already in out behind it.
  std::copy_n(text.begin(), std::min(length, text.size()), out.begin());
  return out;
}

Bytes all_ff(size_t length) { return Bytes(length, 0xFF); }

Bytes concat(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  Bytes out(a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

namespace {

// Signed fields pass through the unsigned helpers with their bit pattern kept, so -1 is stored as
// FF FF and get_i16 turns it back into -1.
void put_i16(uint8_t* p, int16_t v) { put_u16le(p, static_cast<uint16_t>(v)); }
void put_i32(uint8_t* p, int32_t v) { put_u32le(p, static_cast<uint32_t>(v)); }
int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_u16le(p)); }
int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_u32le(p)); }

}  // namespace

// The offsets cover all 64 bytes without a gap, reserved ones included. decode_header repeats the
// same table, so an offset or width changed here must change there too, or a header no longer
// survives the round trip.
std::array<uint8_t, kHeaderSize> encode_header(const HeaderFields& h) {
  std::array<uint8_t, kHeaderSize> b{};
  put_u16le(&b[0], h.magic);
  put_u16le(&b[2], h.node_size);
  put_u16le(&b[4], h.record_length);
  put_u16le(&b[6], h.extend_size);
  put_u16le(&b[8], h.mode);
  put_i16(&b[10], h.file_type);
  std::copy(h.reserved_12.begin(), h.reserved_12.end(), &b[12]);
  b[16] = h.update_flag;
  b[17] = h.key_type;
  b[18] = h.duplicates;
  b[19] = h.reserved_19;
  put_i32(&b[20], h.active_count);
  put_i32(&b[24], h.deleted_head);
  put_i32(&b[28], h.logical_end);
  put_i32(&b[32], h.physical_end);
  put_i32(&b[36], h.serial);
  put_i32(&b[40], h.root);
  std::copy(h.reserved_44.begin(), h.reserved_44.end(), &b[44]);
  put_i16(&b[50], h.leaf_bytes);
  put_i16(&b[52], h.branch_bytes);
  put_i16(&b[54], h.leaf_slots);
  put_i16(&b[56], h.branch_slots);
  put_i16(&b[58], h.key_length);
  put_i16(&b[60], h.member_count);
  put_i16(&b[62], h.member_number);
  return b;
}

// Needs 64 readable bytes and judges none of them: a wrong magic or a negative count comes back as
// stored.
HeaderFields decode_header(const uint8_t* b) {
  HeaderFields h;
  h.magic = get_u16le(&b[0]);
  h.node_size = get_u16le(&b[2]);
  h.record_length = get_u16le(&b[4]);
  h.extend_size = get_u16le(&b[6]);
  h.mode = get_u16le(&b[8]);
  h.file_type = get_i16(&b[10]);
  std::copy_n(&b[12], 4, h.reserved_12.begin());
  h.update_flag = b[16];
  h.key_type = b[17];
  h.duplicates = b[18];
  h.reserved_19 = b[19];
  h.active_count = get_i32(&b[20]);
  h.deleted_head = get_i32(&b[24]);
  h.logical_end = get_i32(&b[28]);
  h.physical_end = get_i32(&b[32]);
  h.serial = get_i32(&b[36]);
  h.root = get_i32(&b[40]);
  std::copy_n(&b[44], 6, h.reserved_44.begin());
  h.leaf_bytes = get_i16(&b[50]);
  h.branch_bytes = get_i16(&b[52]);
  h.leaf_slots = get_i16(&b[54]);
  h.branch_slots = get_i16(&b[56]);
  h.key_length = get_i16(&b[58]);
  h.member_count = get_i16(&b[60]);
  h.member_number = get_i16(&b[62]);
  return h;
}

HeaderFields data_header(uint16_t record_length, uint16_t node_size) {
  HeaderFields h;
  h.node_size = node_size;
  h.record_length = record_length;
  h.file_type = 0;
  // The ends are offsets of a last byte, not sizes: a file holding only its header occupies bytes
  // 0 to 63, so both start at 63. Adding records through data_file_image does not move them; the
  // caller sets them in the header.
  h.logical_end = static_cast<int32_t>(kHeaderSize - 1);
  h.physical_end = h.logical_end;
  return h;
}

HeaderFields index_header(const IndexShape& shape, int16_t member_number,
                          int16_t member_count, int32_t root) {
  HeaderFields h;
  h.node_size = shape.node_size;
  h.file_type = 1;
  h.key_type = shape.key_type;
  h.duplicates = shape.duplicates ? 1 : 0;
  h.root = root;
  h.leaf_bytes = static_cast<int16_t>(leaf_capacity(shape));
  h.branch_bytes = static_cast<int16_t>(branch_capacity(shape));
  h.leaf_slots = leaf_slots(shape);
  h.branch_slots = branch_slots(shape);
  h.key_length = static_cast<int16_t>(shape.key_length);
  // Only the file's own header carries the count; for any other member the argument is dropped and
  // 0 is stored.
  h.member_count = member_number == 0 ? member_count : 0;
  h.member_number = member_number;
  return h;
}

// The image grows but never shrinks, and a later write replaces what it overlaps. Four bytes put
// at 70 into a 64-byte image make it 74 long, with 64 to 69 zero. The span must not point into
// image.bytes, since growing may move that storage.
void put_raw(FileImage& image, size_t offset, std::span<const uint8_t> bytes) {
  if (image.bytes.size() < offset + bytes.size())
    image.bytes.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(),
            image.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void put_header(FileImage& image, int member, const HeaderFields& h) {
  // Checked before the cast to size_t, which would turn -1 into an enormous offset.
  if (member < 0) throw std::invalid_argument("negative member number");
  put_raw(image, static_cast<size_t>(member) * kHeaderSize, encode_header(h));
}

void put_node(FileImage& image, uint32_t position, const IndexShape& shape,
              const NodeContent& node) {
  put_raw(image, position, encode_node(shape, node));
}

FileImage data_file_image(const HeaderFields& header,
                          const std::vector<Placed>& records) {
  FileImage image;
  put_header(image, 0, header);
  // Records go in after the header and in list order, so one placed below 64 overwrites header
  // bytes, which a damaged fixture can use.
  for (const Placed& r : records) put_raw(image, r.position, r.bytes);
  return image;
}

FileImage index_file_image(const std::vector<HeaderFields>& headers,
                           const IndexShape& shape,
                           const std::vector<PlacedNode>& nodes) {
  FileImage image;
  // The slot comes from the place in the list, not from the header's member_number, so the two may
  // differ. One shape encodes all nodes passed here; nodes of a member with another shape can be
  // added to the returned image with put_node.
  for (size_t i = 0; i < headers.size(); ++i)
    put_header(image, static_cast<int>(i), headers[i]);
  for (const PlacedNode& n : nodes) put_node(image, n.position, shape, n.node);
  return image;
}

std::string write_file(const std::string& path, const FileImage& image) {
  return write_file(path, std::span<const uint8_t>(image.bytes));
}

std::string write_file(const std::string& path, std::span<const uint8_t> bytes) {
  // Binary mode keeps the C library from translating 0x0A bytes on platforms that do so for text.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return path + ": " + std::strerror(errno);
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes what is still buffered, so an error such as a full disk may show only here;
  // the result counts as much as the written figure.
  const bool closed = std::fclose(f) == 0;
  if (written != bytes.size() || !closed)
    return path + ": write failed";
  return {};
}

std::string patch_file(const std::string& path, uint64_t offset,
                       std::span<const uint8_t> bytes) {
  // This mode opens only an existing file and does not truncate it: a missing file is an error,
  // and the bytes around the patch stay.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return path + ": " + std::strerror(errno);
  // A failed seek skips the write, so nothing lands at the wrong offset.
  bool ok = std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
            std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close stands first so that it runs even after a failure; with ok on the left, && would
  // skip it and leave the file open.
  ok = (std::fclose(f) == 0) && ok;
  return ok ? std::string() : path + ": patch failed";
}

}  // namespace tools
