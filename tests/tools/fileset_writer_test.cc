// The header and node encoders against bytes worked out by hand.
#include "tools/fileset_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/golden_bytes.h"

namespace {

using tools::Bytes;
using tools::IndexShape;
using tools::NodeContent;
using tools::NodeEntry;

// The terminating NUL is left out, so text can be joined directly to other bytes.
Bytes bytes_of(const char* text) {
  return Bytes(text, text + std::char_traits<char>::length(text));
}

// The length comes from the array's type, so zero bytes within the data are kept.
template <size_t N>
Bytes bytes_of(const uint8_t (&a)[N]) {
  return Bytes(a, a + N);
}

// The range must lie within b; callers check the size first where it could be short.
Bytes slice(const Bytes& b, size_t offset, size_t length) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
               b.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Nearly every field gets its own value, so that a swapped offset or byte order shows: node size
// 0x0102 must come out as 02 01. The negative values check that signs survive.
TEST(HeaderEncoding, EveryFieldAtItsOffset) {
  tools::HeaderFields h;
  h.magic = 0x61;
  h.node_size = 0x0102;
  h.record_length = 414;
  h.extend_size = 0x1000;
  h.mode = 0x32;
  h.file_type = 1;
  h.reserved_12 = {0xA1, 0xA2, 0xA3, 0xA4};
  h.update_flag = 0x63;
  h.key_type = 0x0C;
  h.duplicates = 1;
  h.reserved_19 = 0xB9;
  h.active_count = 0x11223344;
  h.deleted_head = -2;
  h.logical_end = 0x12345;
  h.physical_end = 0x7FFFFFFF;
  h.serial = 7;
  h.root = 0x400;
  h.reserved_44 = {0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9};
  h.leaf_bytes = 190;
  h.branch_bytes = 0xE4;
  h.leaf_slots = 6;
  h.branch_slots = 7;
  h.key_length = 32;
  h.member_count = 3;
  h.member_number = -1;

  const uint8_t expected[64] = {
      0x61, 0x00,              // 0 magic
      0x02, 0x01,              // 2 node size 0x0102
      0x9E, 0x01,              // 4 record length 414
      0x00, 0x10,              // 6 extend size 4096
      0x32, 0x00,              // 8 mode
      0x01, 0x00,              // 10 file type
      0xA1, 0xA2, 0xA3, 0xA4,  // 12 reserved
      0x63,                    // 16 update flag
      0x0C,                    // 17 key type
      0x01,                    // 18 duplicates
      0xB9,                    // 19 reserved
      0x44, 0x33, 0x22, 0x11,  // 20 active count
      0xFE, 0xFF, 0xFF, 0xFF,  // 24 deleted head -2
      0x45, 0x23, 0x01, 0x00,  // 28 logical end
      0xFF, 0xFF, 0xFF, 0x7F,  // 32 physical end
      0x07, 0x00, 0x00, 0x00,  // 36 serial
      0x00, 0x04, 0x00, 0x00,  // 40 root
      0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,  // 44 reserved
      0xBE, 0x00,              // 50 leaf bytes
      0xE4, 0x00,              // 52 branch bytes
      0x06, 0x00,              // 54 leaf slots
      0x07, 0x00,              // 56 branch slots
      0x20, 0x00,              // 58 key length
      0x03, 0x00,              // 60 member count
      0xFF, 0xFF,              // 62 member number -1
  };
  const auto encoded = tools::encode_header(h);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), bytes_of(expected));
  // Decoding must give back the same fields, reserved bytes included, so the two directions cannot
  // drift apart.
  EXPECT_EQ(tools::decode_header(encoded.data()), h);
}

// The same key after the same previous key in each compression of the key
// type: "SMITTY" + 9 blanks after "SMITHERS" + 7 blanks, pointer 892.
TEST(EntryEncoding, CompressionBitsTable) {
  struct Case {
    uint8_t key_type;
    Bytes expected;
  };
  // 892 is 0x37C, stored low byte first.
  const Bytes ptr = {0x7C, 0x03, 0x00, 0x00};
  // Bit 0x04 replaces the start shared with the previous key by its length: SMIT gives 4, leaving
  // TY and the blanks. Bit 0x08 replaces the trailing blanks by their number, 9. With both bits
  // the two counts come first and just TY remains, so the entry shrinks from 19 bytes to 8.
  const Case cases[] = {
      {0x00, tools::concat(ptr, bytes_of("SMITTY         "))},
      {0x04, tools::concat(ptr, tools::concat(Bytes{4}, bytes_of("TY         ")))},
      {0x08, tools::concat(ptr, tools::concat(Bytes{9}, bytes_of("SMITTY")))},
      {0x0C, bytes_of(golden::kCompressedEntry)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.key_type});
    const IndexShape shape{.node_size = 256, .key_length = 15, .key_type = c.key_type};
    const NodeEntry entry{golden::kEntryPointer, bytes_of(golden::kEntryKey)};
    const Bytes previous = bytes_of(golden::kEntryPreviousKey);
    for (bool leaf : {true, false}) {  // layout 1 in both node kinds
      EXPECT_EQ(tools::encode_entry(shape, leaf, entry, previous), c.expected);
      // The size is asked for separately from the encoding, and the two must agree or a node's
      // space would be reckoned wrongly.
      EXPECT_EQ(tools::encoded_entry_size(shape, leaf, entry.key, previous),
                c.expected.size());
    }
  }
}

TEST(EntryEncoding, SuffixStoredWholeInLayoutZero) {
  // With duplicates on, a key ends in a four-byte suffix that tells equal keys apart. Here 22
  // bytes are 2 for the level, 16 for the name and 4 for the suffix.
  const IndexShape shape{.node_size = 256, .key_length = 22,
                         .key_type = golden::kSuffixEntryKeyType, .duplicates = true};
  const NodeEntry entry{0, bytes_of(golden::kSuffixEntryKey)};
  EXPECT_EQ(tools::encode_entry(shape, true, entry,
                                bytes_of(golden::kSuffixEntryPreviousKey)),
            bytes_of(golden::kSuffixEntry));
}

// L and T together never claim more than the compressible part: a key equal
// to the one before it is all L, and a node's first entry has L = 0.
TEST(EntryEncoding, LeadingAndPadCountsShareTheKey) {
  const IndexShape shape{.node_size = 128, .key_length = 5, .key_type = 0x0C};
  // The previous key is identical, so L takes all 5 bytes and T is 0, although three of those
  // bytes are blanks.
  const NodeEntry same{1, bytes_of("AB   ")};
  EXPECT_EQ(tools::encode_entry(shape, true, same, bytes_of("AB   ")),
            (Bytes{1, 0, 0, 0, 5, 0}));
  // With no previous key nothing can be shared, so the five blanks all go to T.
  const NodeEntry blank{2, bytes_of("     ")};
  EXPECT_EQ(tools::encode_entry(shape, true, blank, {}), (Bytes{2, 0, 0, 0, 0, 5}));
}

TEST(NodeEncoding, LeafHighKeyInItsSlot) {
  const IndexShape shape{.node_size = golden::kSlotNodeSize,
                         .key_length = golden::kSlotKeyLength,
                         .key_type = golden::kSlotKeyType};
  EXPECT_EQ(tools::leaf_slots(shape), golden::kSlotFigure);
  EXPECT_EQ(tools::high_key_offset(shape), golden::kSlotOffset);

  NodeContent leaf;
  leaf.right = 0x500;
  leaf.member = 2;
  // The pointers are the positions of the first two user records, 64 and 64 + 414 = 478.
  leaf.entries = {{0x40, tools::padded("A", 32)}, {0x1DE, tools::padded("AB", 32)}};
  leaf.high_key = bytes_of(golden::kSlotHighKey);
  const Bytes node = tools::encode_node(shape, leaf);
  // Stops the test here if the node is short, since the slices below would read past its end.
  ASSERT_EQ(node.size(), golden::kSlotNodeSize);
  EXPECT_EQ(slice(node, golden::kSlotOffset, golden::kSlotKeyLength),
            bytes_of(golden::kSlotHighKey));
  // Entries: pointer, L 0, T 31, "A"; pointer, L 1, T 30, "B".
  const Bytes header_and_entries = {0x00, 0x05, 0, 0, 0, 0, 0, 0, 2, 0, 14, 0, 1, 2,
                                    0x40, 0, 0, 0, 0, 31, 'A',
                                    0xDE, 0x01, 0, 0, 1, 30, 'B'};
  // The header holds right link 0x500, left link 0, count 2, 14 bytes used, leaf 1 and member 2.
  // The 14 bytes are two entries of 7: a four-byte pointer, two counts and one letter.
  EXPECT_EQ(slice(node, 0, header_and_entries.size()), header_and_entries);
}

TEST(NodeEncoding, LayoutZeroHighKeySlot) {
  const IndexShape shape{.node_size = golden::kSlot0NodeSize,
                         .key_length = golden::kSlot0KeyLength,
                         .key_type = golden::kSlot0KeyType, .duplicates = true};
  EXPECT_EQ(tools::leaf_slots(shape), golden::kSlot0Figure);
  NodeContent leaf;
  // The sole entry is also the node's largest key, so the same bytes serve as its high key.
  leaf.entries = {{0, bytes_of(golden::kLevelKey)}};
  leaf.high_key = bytes_of(golden::kLevelKey);
  const Bytes node = tools::encode_node(shape, leaf);
  EXPECT_EQ(slice(node, golden::kSlot0Offset, golden::kSlot0KeyLength),
            bytes_of(golden::kLevelKey));
}

// A whole non-leaf node of an index with duplicates (layout 3), uncompressed.
TEST(NodeEncoding, NonLeafWithDuplicatesByteForByte) {
  const IndexShape shape{.node_size = 40, .key_length = 6, .duplicates = true};
  NodeContent n;
  n.right = 0x300;
  n.left = 0x100;
  n.leaf = false;
  n.member = 1;
  // Child pointers are stored low byte first, but the suffix 01 2C is high byte first, so byte
  // order sorts it as a number. The key of 0xFF bytes bounds the last child.
  n.entries = {{0x200, {'A', 'B', 0, 0, 0x01, 0x2C}}, {0x400, tools::all_ff(6)}};
  const Bytes expected = {
      0x00, 0x03, 0, 0,  0x00, 0x01, 0, 0,  // right, left
      2, 0, 20, 0, 0, 1,                    // count 2, 20 bytes used, non-leaf, member 1
      0x00, 0x02, 0, 0, 'A', 'B', 0, 0, 0x01, 0x2C,       // child 0x200, key + suffix
      0x00, 0x04, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // child 0x400, 0xFF key
      0, 0, 0, 0, 0, 0};
  // A 14-byte header and two entries of 4 + 6 bytes make 34, and six zero bytes fill the node to
  // 40.
  EXPECT_EQ(tools::encode_node(shape, n), expected);
}

TEST(NodeEncoding, OverridesForDamagedNodes) {
  const IndexShape shape{.node_size = 64, .key_length = 4};
  NodeContent n;
  n.entries = {{1, {1, 2, 3, 4}}};
  n.entry_count_override = 9;
  n.bytes_used_override = 0xFFFF;
  n.leaf_byte_override = 7;
  n.member = -3;
  const Bytes node = tools::encode_node(shape, n);
  // The slice covers the count at 8, the bytes used at 10, the leaf byte at 12 and the member at
  // 13, where -3 is FD. The overrides replace the true figures, one entry of 8 bytes, without the
  // encoder objecting.
  EXPECT_EQ(slice(node, 8, 6), (Bytes{9, 0, 0xFF, 0xFF, 7, 0xFD}));
}

TEST(NodeEncoding, RejectsFixturesThatCannotBeLaidDown) {
  // The header takes 14 of the 64 bytes and leaves 50 for entries; a slot is a four-byte pointer
  // and a four-byte key, so 50 / 8 gives 6.
  const IndexShape shape{.node_size = 64, .key_length = 4};  // S 8, 6 slots
  auto entries = [](size_t n) {
    return std::vector<NodeEntry>(n, NodeEntry{1, {1, 2, 3, 4}});
  };
  NodeContent short_key;
  // Three bytes where the shape asks for a key of four.
  short_key.entries = {{1, {1, 2, 3}}};
  NodeContent overrun;
  overrun.leaf = false;
  overrun.entries = entries(7);  // 56 bytes > 50
  NodeContent over_slot;
  // Six entries take 48 bytes and would run over the high key, which a leaf keeps in its last
  // slot. Five entries are therefore the most that fit uncompressed.
  over_slot.entries = entries(6);  // slot 6 starts at 40 in the key area
  over_slot.high_key = {9, 9, 9, 9};
  for (const NodeContent* n : {&short_key, &overrun, &over_slot})
    EXPECT_THROW(tools::encode_node(shape, *n), std::invalid_argument);
  // A key of three bytes cannot hold the four-byte suffix that duplicates need, so even an empty
  // node is refused.
  const IndexShape short_dup{.node_size = 64, .key_length = 3, .duplicates = true};
  EXPECT_THROW(tools::encode_node(short_dup, NodeContent{}), std::invalid_argument);
}

TEST(FileImage, HeadersNodesAndRawBytesWhereTheyBelong) {
  const IndexShape shape{.node_size = 64, .key_length = 4};
  // The file's own header goes at 0, the member's at 64 and the leaf at 128, which is why the
  // image below has 128 + 64 = 192 bytes.
  tools::HeaderFields own = tools::index_header(shape, 0, 1, 128);
  tools::HeaderFields member = tools::index_header(shape, 1, 0, 0);
  NodeContent leaf;
  leaf.entries = {{0x40, {1, 2, 3, 4}}};
  leaf.high_key = tools::all_ff(4);
  tools::FileImage image = tools::index_file_image({own, member}, shape, {{128, leaf}});
  ASSERT_EQ(image.bytes.size(), 192u);
  EXPECT_EQ(tools::decode_header(&image.bytes[64]).member_number, 1);
  EXPECT_EQ(slice(image.bytes, 128, 64), tools::encode_node(shape, leaf));
  EXPECT_EQ(own.member_count, 1);
  EXPECT_EQ(own.leaf_slots, 6);  // (64 - 14) / 8
  EXPECT_EQ(own.leaf_bytes, 40);  // five slots before the high key's

  // Writing beyond the end grows the image to just past the last byte written, 250 + 1, and the
  // gap from 192 to 249 reads as zeros.
  tools::put_raw(image, 250, Bytes{0xEE});
  ASSERT_EQ(image.bytes.size(), 251u);
  EXPECT_EQ(image.bytes[249], 0);
  EXPECT_EQ(image.bytes[250], 0xEE);
}

}  // namespace
