// Hand-worked bytes of compressed entries and high-key slots, decoded by the
// engine from nodes laid down byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "isam/node_entries.h"
#include "isam/node_pool.h"
#include "tests/isam/search_fixture.h"
#include "tests/support/golden_bytes.h"

namespace search_test {
namespace {

constexpr uint32_t kNodeAt = 256;

// A test describes its index in a OneIndexSet and hands fetch_raw the bytes of the key area. The
// node is then read back through node_fetch, so the expectations test the engine's decoding of
// given bytes, not of a node it built itself.
class GoldenBytesFixture : public EngineTest {
 protected:
  // Lays the node down byte for byte: the 14-byte node header (no siblings,
  // `count` entries, a leaf of member 0), then key_area from offset 14 on.
  NodeBuffer& fetch_raw(OneIndexSet& s, uint16_t count, const Bytes& key_area,
                        size_t area_offset = 0) {
    Bytes node(s.shape.node_size, 0);
    put_u16le(node.data() + 8, count);
    node[12] = 1;
    // The area must end inside the node: 14 + area_offset + key_area.size() may not exceed
    // node_size, since the copy does not check it.
    std::copy(key_area.begin(), key_area.end(),
              node.begin() + static_cast<long>(14 + area_offset));
    // The file must exist before its node can be patched, and the patch must be on disk before the
    // engine opens the set.
    s.write();
    patch(s.idx_path(), kNodeAt, node);
    EXPECT_EQ(s.open_written(), 0);
    NodeBuffer* buffer = node_fetch(e, kNodeAt, e.file_controls[s.key_number()]);
    EXPECT_NE(buffer, nullptr);
    return *buffer;
  }
};

using GoldenBytes = test_support::VariantOf<GoldenBytesFixture>;

TEST_P(GoldenBytes, CompressedEntryWithPointer) {
  OneIndexSet s(e, "golden1");
  s.shape.key_length = golden::kEntryKeyLength;
  s.shape.key_type = golden::kEntryKeyType;
  // Entry 1, "SMITHERS" and seven blanks: pointer 64, L 0, T 7, eight bytes.
  Bytes area = {0x40, 0, 0, 0, 0, 7, 'S', 'M', 'I', 'T', 'H', 'E', 'R', 'S'};
  // Entries follow one another without a gap: entry 1 takes 4 + 1 + 1 + 8 = 14 bytes, so entry 2
  // starts at offset 28 of the node.
  area.insert(area.end(), std::begin(golden::kCompressedEntry), std::end(golden::kCompressedEntry));
  NodeBuffer& node = fetch_raw(s, 2, area);
  const uint8_t* first = node_entry_key(e, node, 1);
  // The eight stored bytes and the seven blanks counted by T make up the full 15 bytes again.
  EXPECT_EQ(Bytes(first, first + 15), text(golden::kEntryPreviousKey));
  const uint8_t* key = node_entry_key(e, node, 2);
  EXPECT_EQ(Bytes(key, key + 15), text(golden::kEntryKey));
  EXPECT_EQ(node_record_position(e, node, 2), static_cast<int32_t>(golden::kEntryPointer));
  // The buffer now describes entry 2, the last one reached; entry_size counts its stored bytes,
  // not the 15 of the expanded key.
  EXPECT_EQ(node.entry_size, sizeof golden::kCompressedEntry);
  EXPECT_EQ(node.current_pad, 9);
}

TEST_P(GoldenBytes, CompressedEntryWithPositionSuffix) {
  OneIndexSet s(e, "golden2");
  s.record_length = 32;
  s.shape.key_length = golden::kSuffixEntryKeyLength;
  s.shape.key_type = golden::kSuffixEntryKeyType;
  s.shape.duplicates = true;
  // Entry 1: L 0, T 0, the 18 compressible bytes, the suffix.
  Bytes area = {0, 0};
  // No pointer stands in front of L and T here, so the record position has to come out of the
  // suffix that ends the key.
  area.insert(area.end(), std::begin(golden::kSuffixEntryPreviousKey),
              std::end(golden::kSuffixEntryPreviousKey));
  area.insert(area.end(), std::begin(golden::kSuffixEntry), std::end(golden::kSuffixEntry));
  NodeBuffer& node = fetch_raw(s, 2, area);
  EXPECT_EQ(node_record_position(e, node, 1), 300);
  const uint8_t* key = node_entry_key(e, node, 2);
  EXPECT_EQ(Bytes(key, key + golden::kSuffixEntryKeyLength),
            Bytes(std::begin(golden::kSuffixEntryKey), std::end(golden::kSuffixEntryKey)));
  EXPECT_EQ(node_record_position(e, node, 2), 892);
}

TEST_P(GoldenBytes, HighKeySlots) {
  struct Slot {
    const char* name;
    uint16_t node_size;
    size_t key_length;
    uint8_t key_type;
    bool duplicates;
    int16_t figure;
    size_t offset;
    Bytes key;
  };
  const Slot slots[] = {
      {"layout 1", golden::kSlotNodeSize, golden::kSlotKeyLength, golden::kSlotKeyType, false,
       golden::kSlotFigure, golden::kSlotOffset,
       Bytes(std::begin(golden::kSlotHighKey), std::end(golden::kSlotHighKey))},
      {"layout 0", golden::kSlot0NodeSize, golden::kSlot0KeyLength, golden::kSlot0KeyType, true,
       golden::kSlot0Figure, golden::kSlot0Offset,
       Bytes(std::begin(golden::kLevelKey), std::end(golden::kLevelKey))},
  };
  // The number goes into the base name, which gives each round files of its own.
  int round = 0;
  for (const Slot& slot : slots) {
    OneIndexSet s(e, "golden_slot" + std::to_string(round++));
    s.record_length = 32;
    s.shape.node_size = slot.node_size;
    s.shape.key_length = static_cast<uint16_t>(slot.key_length);
    s.shape.key_type = slot.key_type;
    s.shape.duplicates = slot.duplicates;
    s.shape.leaf_slots = slot.figure;
    // With a count of 0 the high key must be found by its slot and not through entries. The slot
    // offset counts from the start of the node but the area offset from byte 14, hence the
    // subtraction.
    NodeBuffer& node = fetch_raw(s, 0, slot.key, slot.offset - 14);
    const uint8_t* high = node_high_key(e, node);
    EXPECT_EQ(high - node.image, static_cast<long>(slot.offset)) << slot.name;
    EXPECT_EQ(Bytes(high, high + slot.key_length), slot.key) << slot.name;
    // isam_close_all releases the engine's tables, so the engine has to be started again before
    // the next round can open a set.
    isam_close_all(e);
    ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  }
}

TOBRAX_ENGINE_TESTS(GoldenBytes);

}  // namespace
}  // namespace search_test
