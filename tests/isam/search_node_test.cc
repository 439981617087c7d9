// Key comparison and the search inside one node: forward and backward order,
// the bisection of uncompressed nodes, the scan of compressed nodes from the
// entry held expanded, and the move-right and not-here answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "isam/coding.h"
#include "isam/fatal_codes.h"
#include "isam/header_format.h"
#include "isam/key_search.h"
#include "isam/node_pool.h"
#include "tests/isam/search_fixture.h"

namespace search_test {
namespace {

// ---------------------------------------------------------------------------
// key_compare

FileControl index_of_type(uint8_t key_type, int16_t key_length) {
  // Key type and key length are the only header fields set, which is enough for key_compare; no
  // file has to be opened.
  FileControl fc{};
  fc.header[hdr_offset::key_type] = key_type;
  put_u16le(fc.header + hdr_offset::key_length, static_cast<uint16_t>(key_length));
  return fc;
}

// The key length is taken from a, so b must be at least as long.
struct CompareCase {
  const char* name;
  uint8_t key_type;
  Bytes a;
  Bytes b;
  int expected;
};

class KeyCompare
    : public test_support::VariantAndCaseOf<test_support::VariantFixture, CompareCase> {};

TEST_P(KeyCompare, GivesThePlaceOrTheByteDifference) {
  Engine& e = test_support::test_engine();
  engine_init(e, variant(), test_fatal_hooks());
  const CompareCase& c = the_case();
  FileControl index = index_of_type(c.key_type, static_cast<int16_t>(c.a.size()));
  EXPECT_EQ(key_compare(e, c.a.data(), c.b.data(), index), c.expected);
}

// Forward results carry the place: ABC against ABD differs at place 3 and is lower, so -3.
// Backward results carry only the byte difference: A against X is 65 - 88 = -23. The compression
// bits 0x04 and 0x08 and the bit 0x10 do not alter a forward comparison.
TOBRAX_ENGINE_CASES(
    KeyCompare,
    ::testing::Values(
        // Forward: the first differing place, counted from 1, signed.
        CompareCase{"ForwardLowerAtThree", 0, text("ABC"), text("ABD"), -3},
        CompareCase{"ForwardHigherAtThree", 0, text("ABD"), text("ABC"), 3},
        CompareCase{"ForwardHigherAtOne", 0, text("BBC"), text("ABC"), 1},
        CompareCase{"ForwardEqual", 0, text("ABC"), text("ABC"), 0},
        CompareCase{"ForwardBytesAreUnsigned", 0, Bytes{0x80}, Bytes{0x7F}, 1},
        CompareCase{"ForwardLeadingCompression", 0x04, text("ABC"), text("ABD"), -3},
        CompareCase{"ForwardTrailingCompression", 0x08, text("ABD"), text("ABC"), 3},
        CompareCase{"ForwardBothCompressions", 0x0C, text("ABC"), text("ABD"), -3},
        CompareCase{"ForwardBit10PlaysNoPart", 0x10, text("ABC"), text("ABD"), -3},
        CompareCase{"ForwardBothCompressionsAndBit10", 0x1C, text("ABD"), text("ABC"), 3},
        // Backward: from the last byte, the difference of the bytes.
        CompareCase{"BackwardLowerAtOne", 1, text("ABC"), text("XBC"), -23},
        CompareCase{"BackwardHigherAtOne", 1, text("XBC"), text("ABC"), 23},
        CompareCase{"BackwardLowerAtThree", 1, text("ABC"), text("ABD"), -1},
        CompareCase{"BackwardLastByteDecides", 1, text("ZZC"), text("AAD"), -1},
        CompareCase{"BackwardEqual", 1, text("ABC"), text("ABC"), 0},
        CompareCase{"BackwardBytesAreUnsigned", 1, Bytes{0xFF}, Bytes{0x01}, 254},
        CompareCase{"BackwardBit10PlaysNoPart", 0x11, text("ABC"), text("XBC"), -23}),
    CaseName());

class KeyCompareTypes : public test_support::VariantOf<test_support::VariantFixture> {};

// Backward order goes with no compression bit: 1 and 0x11 are accepted above, but 5, 9, 0x0D and
// 0x15 stop the engine, as do bit 1 and the bits above 0x10.
TEST_P(KeyCompareTypes, OtherKeyTypesAreFatal) {
  Engine& e = test_support::test_engine();
  engine_init(e, variant(), test_fatal_hooks());
  for (uint8_t type : {2, 3, 5, 9, 0x0D, 0x12, 0x15, 0x20, 0x40, 0xFF}) {
    FileControl index = index_of_type(type, 3);
    EXPECT_EQ(fatal_stop_of([&] { key_compare(e, text("ABC").data(), text("ABD").data(), index); }),
              fatal::unknown_key_type)
        << "key type " << int{type};
  }
}

// The keys differ in their third byte only, and the length is 2. The backward comparison must
// therefore start at the second byte, not at the end of the text.
TEST_P(KeyCompareTypes, ReadsExactlyTheKeyLength) {
  Engine& e = test_support::test_engine();
  engine_init(e, variant(), test_fatal_hooks());
  FileControl index = index_of_type(0, 2);
  EXPECT_EQ(key_compare(e, text("ABX").data(), text("ABY").data(), index), 0);
  FileControl backward = index_of_type(1, 2);
  EXPECT_EQ(key_compare(e, text("ABX").data(), text("ABY").data(), backward), 0);
}

// ---------------------------------------------------------------------------
// node_search

constexpr uint32_t kNodeAt = 256;

// Pads to 4 bytes, the key length OneIndexSet gives its shape.
Bytes k(const char* letters) { return tools::padded(letters, 4); }

class NodeSearchFixture : public EngineTest {
 protected:
  // Writes a set whose index consists of this one node and fetches it through the pool. The root
  // stays 0, since the tests search the node directly and never descend to it. The reference
  // points into the engine's buffer table, so it must not be used after the engine is closed.
  NodeBuffer& fetch(const tools::NodeContent& content, uint8_t compression = 0) {
    set.shape.key_type = compression;
    set.nodes = {{kNodeAt, content}};
    EXPECT_EQ(set.open(), 0);
    NodeBuffer* node = node_fetch(e, kNodeAt, e.file_controls[set.key_number()]);
    EXPECT_NE(node, nullptr);
    return *node;
  }
  int search(NodeBuffer& node, const char* key, char mode = kSearchExact) {
    return node_search(e, node, k(key).data(), mode);
  }
  // Record numbers simply count up from 100; no such records are written. The default high key of
  // all 0xFF lets no key lie above the node, so a search moves right only when a test gives a
  // lower one.
  static tools::NodeContent leaf_of(std::vector<const char*> keys, Bytes high = tools::all_ff(4)) {
    std::vector<tools::NodeEntry> entries;
    uint32_t record = 100;
    for (const char* key : keys) entries.push_back({record++, k(key)});
    return leaf(entries, high);
  }

  OneIndexSet set{e, "node"};
};

using NodeSearch = test_support::VariantOf<NodeSearchFixture>;

struct Lookup {
  const char* key;
  int exact;    // result in exact mode
  int descent;  // result in descent mode
};

TEST_P(NodeSearch, FourEntryLeafFindsEachKeyAndPlacesTheOthers) {
  NodeBuffer& node = fetch(leaf_of({"B", "D", "F", "H"}));
  const Lookup lookups[] = {
      {"B", 1, 1}, {"D", 2, 2}, {"F", 3, 3}, {"H", 4, 4}, {"A", kNotHere, 1},
      {"C", kNotHere, 2}, {"E", kNotHere, 3}, {"G", kNotHere, 4}, {"I", kNotHere, kNotHere},
  };
  for (const Lookup& l : lookups) {
    EXPECT_EQ(search(node, l.key), l.exact) << l.key;
    EXPECT_EQ(search(node, l.key, kSearchDescend), l.descent) << l.key;
  }
}

// Leaves whose entries are out of order show which entries the search
// compares: first entry 3 (lo 1, hi 4, mid 1 + 4 / 2); below it, entries 1, 2
// and 3 in turn until one is not below the key; above it, entry 4 alone.
TEST_P(NodeSearch, BisectionOfFourEntriesComparesEntryThreeFirst) {
  struct Case {
    std::vector<const char*> entries;
    const char* key;
    int expected;
  };
  // In the second case M is above F, entry 3, so only H is still compared and the M at entry 1
  // goes unnoticed. In the third, B is below F, and the scan stops at once because M at entry 1 is
  // not below B.
  const Case cases[] = {
      {{"A", "X", "C", "D"}, "C", 3},         // entry 3 met before entry 2
      {{"M", "B", "F", "H"}, "M", kNotHere},  // above entry 3: entry 1 never seen
      {{"M", "B", "F", "H"}, "B", kNotHere},  // the scan stops at entry 1
      {{"A", "C", "F", "B"}, "B", kNotHere},  // below entry 3: entry 4 never seen
      {{"A", "C", "F", "B"}, "C", 2},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each round opens another set, so it gets its own file names and, after the close below, an
    // engine started anew with the same figures as in SetUp.
    set.base = scratch_dir() + "/bisect" + std::to_string(round++);
    NodeBuffer& node = fetch(leaf_of(c.entries));
    EXPECT_EQ(search(node, c.key), c.expected) << c.key;
    isam_close_all(e);
    ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  }
}

// The high key itself still belongs to the node: E is merely absent, although it is above the last
// entry D. Only F, above the high key, sends the search to the right sibling, in both modes.
TEST_P(NodeSearch, KeyAboveTheHighKeyMovesRight) {
  NodeBuffer& node = fetch(leaf_of({"B", "D"}, k("E")));
  EXPECT_EQ(search(node, "E"), kNotHere);
  EXPECT_EQ(search(node, "F"), kMoveRight);
  EXPECT_EQ(search(node, "F", kSearchDescend), kMoveRight);
}

struct BranchCase {
  const char* name;
  uint8_t compression;
  std::vector<const char*> entries;
  const char* key;
  int expected;  // descent mode
};

class BranchSearch : public test_support::VariantAndCaseOf<NodeSearchFixture, BranchCase> {};

// The child positions 1152, 1280 and so on lead to no node in the file; the search returns an
// entry number and does not follow them.
TEST_P(BranchSearch, DescentFindsTheFirstEntryNotBelowTheKey) {
  const BranchCase& c = the_case();
  std::vector<tools::NodeEntry> entries;
  uint32_t child = 1024;
  for (const char* key : c.entries) entries.push_back({child += 128, k(key)});
  NodeBuffer& node = fetch(branch(entries), c.compression);
  EXPECT_EQ(search(node, c.key, kSearchDescend), c.expected);
}

// A branch is built without a high key, so its last entry is the bound: G beyond F moves right. An
// empty branch has no bound to exceed and answers not here. Compression must not change any of
// these answers.
TOBRAX_ENGINE_CASES(
    BranchSearch,
    ::testing::Values(BranchCase{"Below", 0, {"B", "D", "F"}, "A", 1},
                      BranchCase{"Between", 0, {"B", "D", "F"}, "E", 3},
                      BranchCase{"Equal", 0, {"B", "D", "F"}, "D", 2},
                      BranchCase{"BeyondMovesRight", 0, {"B", "D", "F"}, "G", kMoveRight},
                      BranchCase{"Empty", 0, {}, "A", kNotHere},
                      BranchCase{"CompressedBetween", 0x0C, {"B", "D", "F"}, "C", 2},
                      BranchCase{"CompressedBeyondMovesRight", 0x0C, {"B", "D", "F"}, "G",
                                 kMoveRight},
                      BranchCase{"CompressedEmpty", 0x0C, {}, "A", kNotHere}),
    CaseName());

// The scan of a compressed node starts behind the entry held expanded when
// the key lies beyond it. Wrecking the entries before the cursor in the image
// shows that they are not read again.
TEST_P(NodeSearch, CompressedScanContinuesFromTheCursor) {
  NodeBuffer& node = fetch(leaf_of({"B", "D", "F", "H"}), 0x0C);
  EXPECT_EQ(search(node, "F"), 3);
  EXPECT_EQ(node.current_entry, 3);
  // entry_offset is where the cursor's entry starts in the key area, so this wipes exactly the
  // entries before F. A scan from the beginning would run into 0xEE bytes.
  std::memset(node.key_area, 0xEE, node.entry_offset);  // entries 1 and 2
  EXPECT_EQ(search(node, "F"), 3);                      // the cursor's own key
  EXPECT_EQ(search(node, "H"), 4);
  EXPECT_EQ(search(node, "I"), kNotHere);
}

// A compressed key can depend on the one before it, so the scan cannot step backward: B after H
// has to begin again at entry 1. The failed search for C must then leave the node in a state from
// which D is still found.
TEST_P(NodeSearch, CompressedScanBelowTheCursorStartsAgain) {
  NodeBuffer& node = fetch(leaf_of({"B", "D", "F", "H"}), 0x0C);
  EXPECT_EQ(search(node, "H"), 4);
  EXPECT_EQ(search(node, "B"), 1);
  EXPECT_EQ(search(node, "C"), kNotHere);
  EXPECT_EQ(search(node, "D"), 2);
}

// These two suites have no case table; the macro runs them for the engine variants, and without it
// their TEST_P bodies would not run.
TOBRAX_ENGINE_TESTS(KeyCompareTypes);
TOBRAX_ENGINE_TESTS(NodeSearch);

}  // namespace
}  // namespace search_test
