// The file-set writer: lays down ISAM data and index files byte for byte.
//
// A data or index file starts with 64-byte headers (the file's own header at
// 0, member i's header at 64 * i in an index file); records and nodes lie
// behind them at the positions the headers and nodes name. Everything here
// writes those bytes from plain descriptions, so that a test states its
// fixture in a few lines and the engine's reader is checked against bytes it
// did not produce itself. Nothing here reads files back for the engine.
//
// Misuse (a key of the wrong length, entries that do not fit a node) throws
// std::invalid_argument: the fixture is wrong, not the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kNodeHeaderSize = 14;
inline constexpr size_t kMaxKeyLength = 64;
inline constexpr uint16_t kMagic = 0x61;
inline constexpr uint8_t kPadByte = 0x20;
// Bits of a header's key type that select entry compression.
inline constexpr uint8_t kLeadingCompression = 0x04;
inline constexpr uint8_t kTrailingCompression = 0x08;
inline constexpr uint8_t kCompressionBits = 0x0C;
inline constexpr uint8_t kBackwardKeys = 0x01;

// ---------------------------------------------------------------------------
// Byte order helpers (little-endian on disk, except the key's position
// suffix, which is most significant byte first).

void put_u16le(uint8_t* p, uint16_t v);
void put_u32le(uint8_t* p, uint32_t v);
void put_u32be(uint8_t* p, uint32_t v);
uint16_t get_u16le(const uint8_t* p);
uint32_t get_u32le(const uint8_t* p);
uint32_t get_u32be(const uint8_t* p);

// The 4-byte big-endian suffix of a key of an index with duplicates.
Bytes be32(uint32_t v);
// text padded with fill (or cut) to exactly length bytes.
Bytes padded(std::string_view text, size_t length, uint8_t fill = kPadByte);
// length bytes of 0xFF: the high key of the last node of a level.
Bytes all_ff(size_t length);
// a followed by b.
Bytes concat(std::span<const uint8_t> a, std::span<const uint8_t> b);

// ---------------------------------------------------------------------------
// The 64-byte header. Every field sits at the offset in its comment.

struct HeaderFields {
  uint16_t magic = kMagic;               // 0
  uint16_t node_size = 0;                // 2
  uint16_t record_length = 0;            // 4
  uint16_t extend_size = 0;              // 6
  uint16_t mode = 0;                     // 8
  int16_t file_type = 0;                 // 10: 0 data, 1 index, 2 variable
  std::array<uint8_t, 4> reserved_12{};  // 12..15
  uint8_t update_flag = 0;               // 16
  uint8_t key_type = 0;                  // 17
  uint8_t duplicates = 0;                // 18
  uint8_t reserved_19 = 0;               // 19
  int32_t active_count = 0;              // 20
  int32_t deleted_head = 0;              // 24
  int32_t logical_end = 0;               // 28
  int32_t physical_end = 0;              // 32
  int32_t serial = 0;                    // 36
  int32_t root = 0;                      // 40
  std::array<uint8_t, 6> reserved_44{};  // 44..49
  int16_t leaf_bytes = 0;                // 50
  int16_t branch_bytes = 0;              // 52
  int16_t leaf_slots = 0;                // 54
  int16_t branch_slots = 0;              // 56
  int16_t key_length = 0;                // 58
  int16_t member_count = 0;              // 60
  int16_t member_number = 0;             // 62

  friend bool operator==(const HeaderFields&, const HeaderFields&) = default;
};

std::array<uint8_t, kHeaderSize> encode_header(const HeaderFields& h);
HeaderFields decode_header(const uint8_t* bytes);  // 64 bytes

// ---------------------------------------------------------------------------
// Index nodes.

// What the node format needs to know about an index member.
struct IndexShape {
  uint16_t node_size = 1024;
  uint16_t key_length = 0;  // suffix included when duplicates
  uint8_t key_type = 0;     // bits 0x04 / 0x08: compression
  bool duplicates = false;
  int16_t leaf_slots = 0;    // 0: standard_slots(shape, true)
  int16_t branch_slots = 0;  // 0: standard_slots(shape, false)
};

// Entry layouts: 0 leaf with duplicates (key only), 1 any node without
// duplicates (pointer + key), 3 non-leaf with duplicates (child + key).
int entry_layout(const IndexShape& shape, bool leaf);
bool layout_has_pointer(int layout);
// Largest stored size of one entry: key length, +1 per compression bit, +4
// with a pointer.
size_t max_entry_size(const IndexShape& shape, bool leaf);
// The slot figure that puts a leaf's high key in the last whole slot of the
// key area: (node size - 14) / largest entry size.
int16_t standard_slots(const IndexShape& shape, bool leaf);
int16_t leaf_slots(const IndexShape& shape);    // shape's or standard
int16_t branch_slots(const IndexShape& shape);  // shape's or standard
// Entry bytes a node may take: a leaf stops short of its high-key slot.
size_t leaf_capacity(const IndexShape& shape);
size_t branch_capacity(const IndexShape& shape);
// Offset from the start of the node of a leaf's high key.
size_t high_key_offset(const IndexShape& shape);

struct NodeEntry {
  uint32_t pointer = 0;  // record (leaf) or child (non-leaf); not stored in
                         // layout 0, whose key ends in the position
  Bytes key;             // exactly key_length bytes
};

struct NodeContent {
  uint32_t right = 0;
  uint32_t left = 0;
  bool leaf = true;
  int8_t member = 0;
  std::vector<NodeEntry> entries;
  Bytes high_key;  // leaf only: key_length bytes; empty leaves the slot zero
  // For damaged fixtures: stored instead of the true figures.
  std::optional<uint16_t> entry_count_override;
  std::optional<uint16_t> bytes_used_override;
  std::optional<uint8_t> leaf_byte_override;  // any value other than 0 / 1
};

// Stored bytes of one entry that follows previous (empty for a node's first
// entry), in the node's layout and the shape's compression.
Bytes encode_entry(const IndexShape& shape, bool leaf, const NodeEntry& entry,
                   std::span<const uint8_t> previous_key);
// Size of encode_entry's result, without building it.
size_t encoded_entry_size(const IndexShape& shape, bool leaf,
                          std::span<const uint8_t> key,
                          std::span<const uint8_t> previous_key);
// Key-area bytes taken by the entries (what bytes_used holds).
size_t encoded_entries_size(const IndexShape& shape, bool leaf,
                            const std::vector<NodeEntry>& entries);
// node_size bytes: the 14-byte node header, the entries, a leaf's high key.
Bytes encode_node(const IndexShape& shape, const NodeContent& node);

// ---------------------------------------------------------------------------
// Headers for the common cases.

// The header of a fixed-length data file of record_length-byte records.
HeaderFields data_header(uint16_t record_length, uint16_t node_size = 1024);
// The header of index member member_number with the given shape and root; in
// the file's own header (member 0) member_count names the further members.
HeaderFields index_header(const IndexShape& shape, int16_t member_number,
                          int16_t member_count, int32_t root);

// ---------------------------------------------------------------------------
// File images. A test builds one in memory, then writes it to a host path.

struct FileImage {
  Bytes bytes;  // grows as things are put; gaps are zero
};

struct Placed {
  uint32_t position = 0;
  Bytes bytes;
};

// Arbitrary bytes at any offset (also for damage).
void put_raw(FileImage& image, size_t offset, std::span<const uint8_t> bytes);
void put_header(FileImage& image, int member, const HeaderFields& h);
void put_node(FileImage& image, uint32_t position, const IndexShape& shape,
              const NodeContent& node);

// A data file: the header at 0, records at their positions.
FileImage data_file_image(const HeaderFields& header,
                          const std::vector<Placed>& records);
// An index file: headers[i] at 64 * i, nodes at their positions.
struct PlacedNode {
  uint32_t position = 0;
  NodeContent node;
};
FileImage index_file_image(const std::vector<HeaderFields>& headers,
                           const IndexShape& shape,
                           const std::vector<PlacedNode>& nodes);

// Writes (create or truncate) a file at a host path. Returns an error text,
// empty on success.
std::string write_file(const std::string& path, const FileImage& image);
std::string write_file(const std::string& path, std::span<const uint8_t> bytes);
// Overwrites bytes of an existing file in place (for damage).
std::string patch_file(const std::string& path, uint64_t offset,
                       std::span<const uint8_t> bytes);

}  // namespace tools
