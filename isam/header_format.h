// The 64-byte file header, as it lies at the start of every data and index
// file and, for member i of an index file, at position 64 * i. All fields are
// little-endian. The engine keeps each header as a 64-byte image in its
// FileControl slot and reads and changes the fields in place there through
// the accessors below; the image is copied to and from disk byte for byte,
// so the reserved bytes (12..15, 19, 44..49) survive a write-back unchanged.
#pragma once

#include <cstdint>

#include "isam/coding.h"

inline constexpr int kHeaderSize = 64;

// Byte offsets of the header fields.
namespace hdr_offset {
inline constexpr int magic = 0;           // u16, must be 0x61
inline constexpr int node_size = 2;       // u16, bytes in one index node
inline constexpr int record_length = 4;   // u16, fixed record length
inline constexpr int extend_size = 6;     // u16, never used here
inline constexpr int mode = 8;            // u16, mode bits of the last open
inline constexpr int file_type = 10;      // i16, 0 fixed, 1 index, 2 variable
inline constexpr int update_flag = 16;    // u8, 0 = no unfinished change
inline constexpr int key_type = 17;       // u8, compression and comparison
inline constexpr int duplicates = 18;     // u8, 1 = keys end in a position
inline constexpr int active_count = 20;   // i32
inline constexpr int deleted_head = 24;   // i32
inline constexpr int logical_end = 28;    // i32, last byte in use
inline constexpr int physical_end = 32;   // i32
inline constexpr int serial = 36;         // i32
inline constexpr int root = 40;           // i32, root node; 0 = empty index
inline constexpr int leaf_bytes = 50;     // i16
inline constexpr int branch_bytes = 52;   // i16
inline constexpr int leaf_slots = 54;     // i16, slot of a leaf's high key
inline constexpr int branch_slots = 56;   // i16
inline constexpr int key_length = 58;     // i16, at most 64
inline constexpr int member_count = 60;   // i16, further members (0..31)
inline constexpr int member_number = 62;  // i16, 0 in the file's own header
}  // namespace hdr_offset

inline constexpr uint16_t kExpectedMagic = 0x61;
inline constexpr int kMaxKeyLength = 64;
inline constexpr int kMaxMembers = 31;
inline constexpr uint8_t kUpdateFlagLetterC = 0x63;

inline uint16_t hdr_magic(const uint8_t* h) { return get_u16le(h + hdr_offset::magic); }
inline uint16_t hdr_node_size(const uint8_t* h) { return get_u16le(h + hdr_offset::node_size); }
inline uint16_t hdr_record_length(const uint8_t* h) { return get_u16le(h + hdr_offset::record_length); }
inline uint16_t hdr_extend_size(const uint8_t* h) { return get_u16le(h + hdr_offset::extend_size); }
inline uint16_t hdr_mode(const uint8_t* h) { return get_u16le(h + hdr_offset::mode); }
inline int16_t hdr_file_type(const uint8_t* h) { return get_i16le(h + hdr_offset::file_type); }
inline uint8_t hdr_update_flag(const uint8_t* h) { return h[hdr_offset::update_flag]; }
inline uint8_t hdr_key_type(const uint8_t* h) { return h[hdr_offset::key_type]; }
inline uint8_t hdr_duplicates(const uint8_t* h) { return h[hdr_offset::duplicates]; }
inline int32_t hdr_active_count(const uint8_t* h) { return get_i32le(h + hdr_offset::active_count); }
inline int32_t hdr_deleted_head(const uint8_t* h) { return get_i32le(h + hdr_offset::deleted_head); }
inline int32_t hdr_logical_end(const uint8_t* h) { return get_i32le(h + hdr_offset::logical_end); }
inline int32_t hdr_physical_end(const uint8_t* h) { return get_i32le(h + hdr_offset::physical_end); }
inline int32_t hdr_serial(const uint8_t* h) { return get_i32le(h + hdr_offset::serial); }
inline int32_t hdr_root(const uint8_t* h) { return get_i32le(h + hdr_offset::root); }
inline int16_t hdr_leaf_bytes(const uint8_t* h) { return get_i16le(h + hdr_offset::leaf_bytes); }
inline int16_t hdr_branch_bytes(const uint8_t* h) { return get_i16le(h + hdr_offset::branch_bytes); }
inline int16_t hdr_leaf_slots(const uint8_t* h) { return get_i16le(h + hdr_offset::leaf_slots); }
inline int16_t hdr_branch_slots(const uint8_t* h) { return get_i16le(h + hdr_offset::branch_slots); }
inline int16_t hdr_key_length(const uint8_t* h) { return get_i16le(h + hdr_offset::key_length); }
inline int16_t hdr_member_count(const uint8_t* h) { return get_i16le(h + hdr_offset::member_count); }
inline int16_t hdr_member_number(const uint8_t* h) { return get_i16le(h + hdr_offset::member_number); }

// The engine changes only these two fields.
inline void hdr_set_mode(uint8_t* h, uint16_t mode) { put_u16le(h + hdr_offset::mode, mode); }
inline void hdr_set_update_flag(uint8_t* h, uint8_t flag) { h[hdr_offset::update_flag] = flag; }
