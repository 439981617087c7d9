// Golden byte fixtures, worked out by hand from the node and key formats.
// The engine's tests decode these bytes; the file-set writer's tests encode
// the same values and compare. Each fixture shows its arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

namespace golden {

// ---------------------------------------------------------------------------
// 1. A compressed entry, layout 1, key type 0x0C (L byte and T byte).
//
// Index: key length 15, no duplicates (a handle_index key), so the entry
// has a 4-byte pointer and the compressible part is the whole key: K = 15.
// Previous entry's key: "SMITHERS" + 7 blanks.
// This entry's key:     "SMITTY"   + 9 blanks, record position 892
//                       (= 64 + 2 * 414, the third record; 892 = 0x037C).
//   L = leading bytes shared with "SMITHERS": S M I T, then H != T -> 4
//   T = blanks ending the key: 9; L + T = 13 <= K
//   stored = K - L - T = 15 - 4 - 9 = 2 bytes: key[4..5] = "TY"
// Entry: pointer LE, L, T, stored bytes = 4 + 1 + 1 + 2 = 8 bytes.
inline constexpr size_t kEntryKeyLength = 15;
inline constexpr uint8_t kEntryKeyType = 0x0C;
inline constexpr char kEntryPreviousKey[] = "SMITHERS       ";  // 15 chars
inline constexpr char kEntryKey[] = "SMITTY         ";          // 15 chars
inline constexpr uint32_t kEntryPointer = 892;
inline constexpr uint8_t kCompressedEntry[] = {
    0x7C, 0x03, 0x00, 0x00,  // pointer 892, little-endian
    0x04,                    // L: "SMIT" shared
    0x09,                    // T: nine trailing blanks
    0x54, 0x59,              // "TY"
};

// ---------------------------------------------------------------------------
// 2. A compressed entry, layout 0 (leaf of an index with duplicates), key
//    type 0x0C, where the position suffix is stored whole.
//
// Index: key length 22 (a level_index key: 2 level bytes, 16 last-name
// bytes, 4 position bytes); K = 22 - 4 = 18; no pointer in layout 0.
// Previous key: 7F 9B "SMITH" + 10 blanks + NUL, suffix 00 00 01 2C (300).
// This key:     7F 9B "SMYTHE" + 9 blanks + NUL, suffix 00 00 03 7C (892).
//   L = 7F 9B S M shared, then I != Y -> 4
//   T = 0: the compressible part ends in the NUL, not in a blank
//   stored = 18 - 4 - 0 = 14 bytes: "YTHE", 9 blanks, NUL
// Entry: L, T, 14 stored bytes, 4 suffix bytes = 20 bytes.
inline constexpr size_t kSuffixEntryKeyLength = 22;
inline constexpr uint8_t kSuffixEntryKeyType = 0x0C;
inline constexpr uint8_t kSuffixEntryPreviousKey[] = {
    0x7F, 0x9B, 'S', 'M', 'I', 'T', 'H', ' ', ' ', ' ', ' ',
    ' ',  ' ',  ' ', ' ', ' ', ' ', 0x00, 0x00, 0x00, 0x01, 0x2C};
inline constexpr uint8_t kSuffixEntryKey[] = {
    0x7F, 0x9B, 'S', 'M', 'Y', 'T', 'H', 'E', ' ', ' ', ' ',
    ' ',  ' ',  ' ', ' ', ' ', ' ', 0x00, 0x00, 0x00, 0x03, 0x7C};
inline constexpr uint8_t kSuffixEntry[] = {
    0x04,                                // L
    0x00,                                // T
    0x59, 0x54, 0x48, 0x45,              // "YTHE"
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // nine blanks ...
    0x20, 0x20, 0x20,                    //
    0x00,                                // the last-name field's NUL
    0x00, 0x00, 0x03, 0x7C,              // suffix 892, most significant first
};

// ---------------------------------------------------------------------------
// 3. A leaf's high-key slot, layout 1.
//
// Node size 256, key length 32 (a user_index key), key type 0x0C, leaf of an
// index without duplicates: layout 1, with a pointer.
//   S = 32 + 1 (0x04) + 1 (0x08) + 4 (pointer) = 38
//   key area = 256 - 14 = 242 bytes; slot figure = 242 / 38 = 6 (6 * 38 = 228)
//   high key at (6 - 1) * 38 + 4 = 194 in the key area, 14 + 194 = 208 in the
//   node; its 32 bytes end at 240 <= 256.
// High key: "SMITH" + 10 blanks + NUL, "JOHN" + 11 blanks + NUL.
inline constexpr uint16_t kSlotNodeSize = 256;
inline constexpr size_t kSlotKeyLength = 32;
inline constexpr uint8_t kSlotKeyType = 0x0C;
inline constexpr int16_t kSlotFigure = 6;
inline constexpr size_t kSlotOffset = 208;  // from the start of the node
inline constexpr uint8_t kSlotHighKey[] = {
    'S', 'M', 'I', 'T', 'H', ' ', ' ', ' ', ' ', ' ', ' ',  ' ', ' ', ' ', ' ', 0x00,
    'J', 'O', 'H', 'N', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  ' ', ' ', ' ', ' ', 0x00};

// ---------------------------------------------------------------------------
// 4. A leaf's high-key slot, layout 0 (no pointer).
//
// Node size 128, key length 22 (a level_index key), key type 0x04, leaf of
// an index with duplicates: layout 0.
//   S = 22 + 1 (0x04) = 23
//   key area = 128 - 14 = 114; slot figure = 114 / 23 = 4 (4 * 23 = 92)
//   high key at (4 - 1) * 23 = 69 in the key area, 14 + 69 = 83 in the node;
//   its 22 bytes end at 105 <= 128.
// High key: kLevelKey below.
inline constexpr uint16_t kSlot0NodeSize = 128;
inline constexpr size_t kSlot0KeyLength = 22;
inline constexpr uint8_t kSlot0KeyType = 0x04;
inline constexpr int16_t kSlot0Figure = 4;
inline constexpr size_t kSlot0Offset = 83;

// ---------------------------------------------------------------------------
// 5. A level_index key: segment (102, 2, 0x18), segment (16, 16, 0), then
//    the record position, because the index allows duplicates.
//
// Level 100 = 0x0064, stored little-endian as 64 00.
//   kind 8: the bytes reversed -> 00 64; top bit of the first flipped -> 80 64
//   flag 0x10: every byte inverted -> 7F 9B
// Last name SMITH in the lookup form: "SMITH" + 10 blanks + NUL (16 bytes).
// Record position 300 = 0x0000012C, most significant first: 00 00 01 2C.
// 2 + 16 + 4 = 22 bytes.
inline constexpr int16_t kLevelKeyLevel = 100;
inline constexpr uint32_t kLevelKeyPosition = 300;
inline constexpr uint8_t kLevelKey[] = {
    0x7F, 0x9B,                                      // level 100
    0x53, 0x4D, 0x49, 0x54, 0x48,                    // S M I T H
    0x20, 0x20, 0x20, 0x20, 0x20,                    // ten blanks ...
    0x20, 0x20, 0x20, 0x20, 0x20,                    //
    0x00,                                            // NUL
    0x00, 0x00, 0x01, 0x2C,                          // position 300
};

// Every fixture has the length its arithmetic gives.
static_assert(sizeof kEntryPreviousKey - 1 == kEntryKeyLength);
static_assert(sizeof kEntryKey - 1 == kEntryKeyLength);
static_assert(sizeof kCompressedEntry == 8);
static_assert(sizeof kSuffixEntryPreviousKey == kSuffixEntryKeyLength);
static_assert(sizeof kSuffixEntryKey == kSuffixEntryKeyLength);
static_assert(sizeof kSuffixEntry == 20);
static_assert(sizeof kSlotHighKey == kSlotKeyLength);
static_assert(sizeof kLevelKey == kSlot0KeyLength);

}  // namespace golden
