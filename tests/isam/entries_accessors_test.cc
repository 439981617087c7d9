// Entry accessors on real nodes read from index files: the three entry
// layouts, uncompressed and compressed, the expansion cursor, high keys,
// child and record positions, and the fatal stops of damaged nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "isam/fatal_codes.h"
#include "isam/node_entries.h"
#include "isam/node_format.h"
#include "isam/node_pool.h"
#include "tests/isam/search_fixture.h"

namespace search_test {
namespace {

constexpr uint32_t kNodeAt = 256;  // every fixture node lies here

// The keys of the fixture nodes: shared leading bytes and trailing blanks, so
// both kinds of compression have work to do. An all-blank key and a key equal
// to the one before store no key bytes at all (the counts add up to the
// whole compressible part).
const std::vector<std::string> kKeys = {"        ", "SMITH   ", "SMITHERS", "SMITHERS",
                                        "SMYTH   ", "SN      ", "SNOW    ", "SNOWDEN "};

struct NodeKind {
  const char* name;
  bool duplicates;  // layout 0 leaves, layout 3 non-leaf nodes; else layout 1
  bool leaf;
  uint8_t compression;
};

class EntryLayouts : public test_support::VariantAndCaseOf<EngineTest, NodeKind> {
 protected:
  // The full key of entry n (from 1): the text, plus the position suffix of
  // an index with duplicates.
  Bytes key_of(int n) const {
    Bytes key = text(kKeys[n - 1]);
    if (the_case().duplicates) key = tools::concat(key, tools::be32(0x12340 + n));
    return key;
  }
  uint32_t pointer_of(int n) const { return 0x5000 + 0x10 * n; }
  // What the node gives as the entry's position: the suffix in layout 0.
  int32_t position_of(int n) const {
    const NodeKind& k = the_case();
    return k.duplicates && k.leaf ? 0x12340 + n : static_cast<int32_t>(pointer_of(n));
  }

  NodeBuffer& open_node() {
    const NodeKind& k = the_case();
    set.shape.node_size = 256;
    set.shape.key_length = k.duplicates ? 12 : 8;
    set.shape.duplicates = k.duplicates;
    set.shape.key_type = k.compression;
    std::vector<tools::NodeEntry> entries;
    for (int n = 1; n <= static_cast<int>(kKeys.size()); ++n) {
      entries.push_back({pointer_of(n), key_of(n)});
    }
    high_key = tools::all_ff(set.shape.key_length);
    set.nodes = {{kNodeAt, k.leaf ? leaf(entries, high_key) : branch(entries)}};
    EXPECT_EQ(set.open(), 0);
    NodeBuffer* node = node_fetch(e, kNodeAt, e.file_controls[set.key_number()]);
    EXPECT_NE(node, nullptr);
    return *node;
  }

  Bytes entry_key(NodeBuffer& node, int n) {
    const uint8_t* key = node_entry_key(e, node, n);
    return Bytes(key, key + set.shape.key_length);
  }
  int32_t entry_position(NodeBuffer& node, int n) {
    return the_case().leaf ? node_record_position(e, node, n) : node_child(e, node, n);
  }

  OneIndexSet set{e, "layouts"};
  Bytes high_key;
};

TEST_P(EntryLayouts, EveryEntryGivesItsKeyAndPosition) {
  NodeBuffer& node = open_node();
  const uint8_t expected_layout = the_case().duplicates ? (the_case().leaf ? 0 : 3) : 1;
  EXPECT_EQ(node.entry_layout, expected_layout);
  for (int n = 1; n <= static_cast<int>(kKeys.size()); ++n) {
    EXPECT_EQ(entry_key(node, n), key_of(n)) << "entry " << n;
    EXPECT_EQ(entry_position(node, n), position_of(n)) << "entry " << n;
  }
  // Backwards, which sends a compressed node back to its first entry each time.
  for (int n = static_cast<int>(kKeys.size()); n >= 1; --n) {
    EXPECT_EQ(entry_key(node, n), key_of(n)) << "entry " << n;
    EXPECT_EQ(entry_position(node, n), position_of(n)) << "entry " << n;
  }
}

const NodeKind kKinds[] = {
    {"Layout1Leaf", false, true, 0},          {"Layout1Branch", false, false, 0},
    {"Layout0Leaf", true, true, 0},           {"Layout3Branch", true, false, 0},
    {"Layout1LeafLead", false, true, 0x04},   {"Layout1LeafPad", false, true, 0x08},
    {"Layout1LeafBoth", false, true, 0x0C},   {"Layout1BranchBoth", false, false, 0x0C},
    {"Layout0LeafLead", true, true, 0x04},    {"Layout0LeafPad", true, true, 0x08},
    {"Layout0LeafBoth", true, true, 0x0C},    {"Layout3BranchLead", true, false, 0x04},
    {"Layout3BranchPad", true, false, 0x08},  {"Layout3BranchBoth", true, false, 0x0C},
};
TOBRAX_ENGINE_CASES(EntryLayouts, ::testing::ValuesIn(kKinds), CaseName());

class LeafHighKey : public EntryLayouts {};

TEST_P(LeafHighKey, ComesFromItsSlot) {
  NodeBuffer& node = open_node();
  const uint8_t* high = node_high_key(e, node);
  EXPECT_EQ(Bytes(high, high + set.shape.key_length), high_key);
  EXPECT_EQ(high - node.image, static_cast<long>(tools::high_key_offset(set.shape)));
}

const NodeKind kLeafKinds[] = {
    {"Layout1", false, true, 0},         {"Layout0", true, true, 0},
    {"Layout1Lead", false, true, 0x04},  {"Layout1Pad", false, true, 0x08},
    {"Layout1Both", false, true, 0x0C},  {"Layout0Lead", true, true, 0x04},
    {"Layout0Both", true, true, 0x0C},
};
TOBRAX_ENGINE_CASES(LeafHighKey, ::testing::ValuesIn(kLeafKinds), CaseName());

class CompressedCursor : public EntryLayouts {};

TEST_P(CompressedCursor, ForwardScanDecodesEachEntryOnceAndBackRestarts) {
  NodeBuffer& node = open_node();
  std::vector<Bytes> first_pass;
  for (int n = 1; n <= 5; ++n) {
    first_pass.push_back(entry_key(node, n));
    EXPECT_EQ(node.current_entry, n);
    // Wreck the entry just decoded in the image: a decoder that went back to
    // the first entry for the next one would now read garbage.
    std::memset(node.key_area + node.entry_offset, 0xEE, node.entry_size);
  }
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(first_pass[n - 1], key_of(n)) << "entry " << n;

  // Entry 3 after entry 5 goes back to the start: read the node again so the
  // image is whole, then walk to 5 and ask for 3.
  ASSERT_EQ(node_read(e, e.file_controls[set.key_number()], kNodeAt, node), 0);
  for (int n = 1; n <= 5; ++n) entry_key(node, n);
  EXPECT_EQ(entry_key(node, 3), key_of(3));
  EXPECT_EQ(node.current_entry, 3);
  EXPECT_EQ(entry_position(node, 3), position_of(3));
}

const NodeKind kCompressedKinds[] = {
    {"Layout1Lead", false, true, 0x04},  {"Layout1Pad", false, true, 0x08},
    {"Layout1Both", false, true, 0x0C},  {"Layout0Both", true, true, 0x0C},
    {"Layout3Both", true, false, 0x0C},
};
TOBRAX_ENGINE_CASES(CompressedCursor, ::testing::ValuesIn(kCompressedKinds),
                    CaseName());

// ---------------------------------------------------------------------------
// Single facts and damaged nodes.

class EntryFactsFixture : public EngineTest {
 protected:
  // Opens set with a node at kNodeAt and returns its buffer.
  NodeBuffer& fetch(OneIndexSet& s, const tools::NodeContent& content) {
    s.nodes = {{kNodeAt, content}};
    EXPECT_EQ(s.open(), 0);
    NodeBuffer* node = node_fetch(e, kNodeAt, e.file_controls[s.key_number()]);
    EXPECT_NE(node, nullptr);
    return *node;
  }
};

using EntryFacts = test_support::VariantOf<EntryFactsFixture>;

TEST_P(EntryFacts, Layout0PositionIsTheKeySuffixMostSignificantFirst) {
  OneIndexSet s(e, "suffix");
  s.shape.key_length = 8;
  s.shape.duplicates = true;
  NodeBuffer& node = fetch(s, leaf({{0, tools::concat(text("ABCD"), Bytes{0, 0, 0x12, 0x34})}},
                                   tools::all_ff(8)));
  EXPECT_EQ(node_record_position(e, node, 1), 0x1234);
  EXPECT_EQ(fatal_stop_of([&] { node_child(e, node, 1); }), fatal::child_of_layout0);
}

TEST_P(EntryFacts, CompressedEntryNumberOutOfRangeIsFatal) {
  OneIndexSet s(e, "range");
  s.shape.key_type = 0x0C;
  NodeBuffer& node = fetch(s, leaf({{1, text("AAAA")}, {2, text("BBBB")}}, tools::all_ff(4)));
  for (int n : {0, -1, 4, 100}) {
    EXPECT_EQ(fatal_stop_of([&] { node_expand(e, node, n); }), fatal::entry_out_of_range)
        << "entry " << n;
  }
  // One past the last entry is still decoded (its bytes follow the entries).
  EXPECT_EQ(fatal_stop_of([&] { node_expand(e, node, 3); }), 0);
}

TEST_P(EntryFacts, CountsLongerThanTheKeyAreFatal) {
  OneIndexSet s(e, "counts");
  s.shape.key_type = 0x0C;
  NodeBuffer& node = fetch(s, leaf({{1, text("AAAA")}, {2, text("AAAB")}}, tools::all_ff(4)));
  // Entry 2 is 4 position bytes, then L and T: 3 + 2 > 4.
  const long entry2 = 4 + 2 + 4;
  node.key_area[entry2 + 4] = 3;
  node.key_area[entry2 + 5] = 2;
  EXPECT_EQ(fatal_stop_of([&] { node_expand(e, node, 2); }), fatal::entry_counts_too_long);
}

struct OutsideCase {
  const char* name;
  uint8_t compression;
  int16_t leaf_slots;    // 0: the standard figure
  bool high_key_written;
  uint16_t entry_count;  // stored count
  int ask;               // entry asked for, or kAskHighKey
};
constexpr int kAskHighKey = -100;

class EntriesOutsideNode : public test_support::VariantAndCaseOf<EntryFactsFixture, OutsideCase> {};

TEST_P(EntriesOutsideNode, AreFatal) {
  const OutsideCase& c = the_case();
  OneIndexSet s(e, "outside");
  s.shape.key_type = c.compression;
  s.shape.leaf_slots = c.leaf_slots;
  tools::NodeContent content =
      leaf({{1, text("AAAA")}, {2, text("BBBB")}}, c.high_key_written ? tools::all_ff(4) : Bytes{});
  content.entry_count_override = c.entry_count;
  NodeBuffer& node = fetch(s, content);
  EXPECT_EQ(fatal_stop_of([&] {
              if (c.ask == kAskHighKey) {
                node_high_key(e, node);
              } else {
                node_entry_key(e, node, c.ask);
              }
            }),
            fatal::entry_outside_node);
}

// 128-byte nodes: 114 key-area bytes; uncompressed entries of 8 bytes (14
// fit), compressed ones of 10 at most. The compressed node is decoded over
// zero bytes until an entry runs past the end.
const OutsideCase kOutsideCases[] = {
    {"UncompressedEntryPastTheEnd", 0, 0, true, 200, 15},
    {"UncompressedEntryZero", 0, 0, true, 2, 0},
    {"CompressedDecodeRunsOffTheEnd", 0x0C, 0, false, 200, 100},
    {"HighKeySlotPastTheEnd", 0, 15, false, 2, kAskHighKey},
    {"HighKeySlotFigureBelowOne", 0, -1, false, 2, kAskHighKey},
    {"CompressedHighKeySlotPastTheEnd", 0x0C, 12, false, 2, kAskHighKey},
};
TOBRAX_ENGINE_CASES(EntriesOutsideNode, ::testing::ValuesIn(kOutsideCases),
                    CaseName());

// The edge of the key area, byte for byte: an entry or high key whose last
// byte is the node's last byte is whole; one byte further is outside. The
// nodes are 128 bytes (114 key-area bytes) and hold two real entries; the
// entries asked for lie over the zero bytes after them (a zero compressed
// entry has L 0 and T 0, so it is 6 + K bytes long).
struct EdgeCase {
  const char* name;
  uint8_t compression;
  uint16_t key_length;
  int16_t leaf_slots;    // 0: the standard figure
  uint16_t entry_count;  // stored count
  int ask;               // entry asked for, or kAskHighKey
  long pad_count_at;     // when >= 0, the key-area byte set to a T of K
  int16_t fatal;         // the stop expected, 0 for none
};

class EntriesAtTheNodesEnd : public test_support::VariantAndCaseOf<EntryFactsFixture, EdgeCase> {};

TEST_P(EntriesAtTheNodesEnd, EndOnTheLastByteOrOutside) {
  const EdgeCase& c = the_case();
  OneIndexSet s(e, "edge");
  s.record_length = 32;
  s.shape.key_length = c.key_length;
  s.shape.key_type = c.compression;
  s.shape.leaf_slots = c.leaf_slots;
  const Bytes key_a(c.key_length, 'A');
  const Bytes key_b(c.key_length, 'B');
  tools::NodeContent content = leaf({{1, key_a}, {2, key_b}}, Bytes{});
  content.entry_count_override = c.entry_count;
  NodeBuffer& node = fetch(s, content);
  if (c.pad_count_at >= 0) node.key_area[c.pad_count_at] = static_cast<uint8_t>(c.key_length);
  EXPECT_EQ(fatal_stop_of([&] {
              if (c.ask == kAskHighKey) {
                node_high_key(e, node);
              } else {
                node_entry_key(e, node, c.ask);
              }
            }),
            c.fatal);
}

const EdgeCase kEdgeCases[] = {
    // Uncompressed entries of 19 bytes (6 fill the area) and of 23 (the
    // fifth ends one byte past it).
    {"UncompressedEntryEndsOnTheLastByte", 0, 15, 0, 6, 6, -1, 0},
    {"UncompressedEntryEndsOnePast", 0, 19, 0, 5, 5, -1, fatal::entry_outside_node},
    {"HighKeyEndsOnTheLastByte", 0, 15, 6, 2, kAskHighKey, -1, 0},
    {"HighKeyEndsOnePast", 0, 19, 5, 2, kAskHighKey, -1, fatal::entry_outside_node},
    // Compressed entries of 6 + 13 bytes (6 fill the area) and of 6 + 17.
    {"CompressedEntryEndsOnTheLastByte", 0x0C, 13, 0, 6, 6, -1, 0},
    {"CompressedEntryEndsOnePast", 0x0C, 17, 0, 5, 5, -1, fatal::entry_outside_node},
    // Entries of 6 + 12 bytes: the seventh begins 6 bytes before the end,
    // and its T of 12 leaves it no key bytes, so its counts end the node.
    {"CompressedCountsEndOnTheLastByte", 0x0C, 12, 0, 7, 7, 113, 0},
};
TOBRAX_ENGINE_CASES(EntriesAtTheNodesEnd, ::testing::ValuesIn(kEdgeCases),
                    CaseName());

TEST_P(EntryFacts, HighKeySlotFigureZeroIsFatal) {
  OneIndexSet s(e, "slotzero");
  s.nodes = {{kNodeAt, leaf({{1, text("AAAA")}}, Bytes{})}};
  s.write();
  patch(s.idx_path(), 54, Bytes{0, 0});  // hdr_leaf_slots of the only member
  ASSERT_EQ(s.open_written(), 0);
  NodeBuffer* node = node_fetch(e, kNodeAt, e.file_controls[s.key_number()]);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(fatal_stop_of([&] { node_high_key(e, *node); }), fatal::entry_outside_node);
}

TOBRAX_ENGINE_TESTS(EntryFacts);

}  // namespace
}  // namespace search_test
