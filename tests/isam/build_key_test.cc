// Building a record's key from its index's segments: every segment kind, the
// descending flag, the collating flag, the position suffix of an index with
// duplicates, and the null key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "isam/fatal_codes.h"
#include "isam/key_build.h"
#include "tests/isam/search_fixture.h"
#include "tests/support/golden_bytes.h"

namespace search_test {
namespace {

constexpr uint16_t kRecordLength = 12;

struct BuildCase {
  const char* name;
  std::vector<KeySegment> segments;
  Bytes record;  // kRecordLength fixed bytes, then any variable-length part
  Bytes key;     // expected, suffix included
  bool duplicates = false;
  int32_t position = 0;
};

class KeyBuildFixture : public EngineTest {
 protected:
  // Opens a set whose only index has the given segments and returns its key
  // number. The files hold no records: key building reads the record given.
  int16_t open_index(const std::vector<KeySegment>& segments, bool duplicates,
                     int16_t null_key_check = 0, uint8_t fill = 0x20) {
    int total = 0;
    for (const KeySegment& s : segments) total += s.length;
    set.record_length = kRecordLength;
    set.shape.duplicates = duplicates;
    set.shape.key_length = static_cast<uint16_t>(total + (duplicates ? 4 : 0));
    set.segments = segments;
    set.null_key_check = null_key_check;
    set.fill_byte = fill;
    EXPECT_EQ(set.open(), 0);
    return set.key_number();
  }

  OneIndexSet set{e, "build"};
};

// The segment cases of the table (KeyBuild), and the rules that each take a
// test of their own (KeyBuildRules).
class KeyBuild : public test_support::VariantAndCaseOf<KeyBuildFixture, BuildCase> {};
using KeyBuildRules = test_support::VariantOf<KeyBuildFixture>;

TEST_P(KeyBuild, AppendsEachSegmentInOrder) {
  const BuildCase& c = the_case();
  const int16_t key_number = open_index(c.segments, c.duplicates);
  uint8_t out[kMaxKeyLength] = {};
  const int16_t length = key_build(e, key_number, c.record.data(), out, c.position);
  EXPECT_EQ(length, static_cast<int16_t>(c.key.size()));
  EXPECT_EQ(Bytes(out, out + c.key.size()), c.key);
}

// A 12-byte record followed by a variable-length part.
Bytes rec(const Bytes& fixed, const std::string& var = "") {
  Bytes r = fixed;
  r.resize(kRecordLength, 0);
  r.insert(r.end(), var.begin(), var.end());
  return r;
}
Bytes le16(int16_t v) {
  return Bytes{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
}

TOBRAX_ENGINE_CASES(
    KeyBuild,
    ::testing::Values(
        BuildCase{"AsStored", {{2, 3, 0}}, rec(text("xxabcdef")), text("abc")},
        BuildCase{"Reversed", {{0, 3, 1}}, rec(Bytes{1, 2, 3}), Bytes{3, 2, 1}},
        BuildCase{"UpperCased", {{0, 6, 2}}, rec(Bytes{'s', 'm', 'i', 'Z', 0xE1, 0x80}),
                  Bytes{'S', 'M', 'I', 'Z', 0xE1, 0x80}},
        BuildCase{"SerialAsStored", {{4, 4, 3}}, rec(Bytes{0, 0, 0, 0, 9, 8, 7, 6}),
                  Bytes{9, 8, 7, 6}},
        BuildCase{"VarTextPadded", {{1, 6, 4}}, rec({}, std::string("AB\0XYZ\0", 7)),
                  text("XYZ   ")},
        BuildCase{"VarTextCut", {{0, 2, 4}}, rec({}, std::string("abcd\0", 5)), text("ab")},
        BuildCase{"VarTextEmptyField", {{1, 3, 4}}, rec({}, std::string("A\0\0B\0", 5)),
                  text("   ")},
        BuildCase{"VarTextUpper", {{0, 5, 5}}, rec({}, std::string("ab\xE9\0", 4)),
                  Bytes{'A', 'B', 0xE9, ' ', ' '}},
        BuildCase{"SignedInteger", {{0, 2, 8}}, rec(le16(-2)), Bytes{0x7F, 0xFE}},
        BuildCase{"FloatPositive", {{0, 4, 9}}, rec(Bytes{0x00, 0x00, 0x80, 0x3F}),  // 1.0f
                  Bytes{0xBF, 0x80, 0x00, 0x00}},
        BuildCase{"FloatNegative", {{0, 4, 9}}, rec(Bytes{0x00, 0x00, 0x80, 0xBF}),  // -1.0f
                  Bytes{0x40, 0x7F, 0xFF, 0xFF}},
        BuildCase{"FloatNegativeDescending", {{0, 4, 0x19}},
                  rec(Bytes{0x00, 0x00, 0x80, 0xBF}), Bytes{0xBF, 0x80, 0x00, 0x00}},
        BuildCase{"DescendingAsStored", {{0, 2, 0x10}}, rec(Bytes{0x00, 0x5A}),
                  Bytes{0xFF, 0xA5}},
        BuildCase{"CollatedWithoutTablePassesUnchanged", {{0, 3, 0x22}}, rec(text("abc")),
                  text("ABC")},
        BuildCase{"CollatedDescending", {{0, 1, 0x30}}, rec(Bytes{0x0F}), Bytes{0xF0}},
        BuildCase{"SegmentsInDefinitionOrder", {{6, 2, 0}, {0, 2, 1}, {3, 1, 2}},
                  rec(text("abcdefgh")), text("ghbaD")},
        BuildCase{"DuplicatesSuffix", {{0, 2, 0}}, rec(text("ab")),
                  Bytes{'a', 'b', 0x00, 0x00, 0x01, 0x2C}, true, 300},
        BuildCase{"FixedFieldPastTheRecordReadsZero", {{10, 4, 0}}, rec(text("abcdefghijkl")),
                  Bytes{'k', 'l', 0, 0}}),
    CaseName());

// Mode 0x18 (signed integer, descending) orders values from high to low.
TEST_P(KeyBuildRules, DescendingSignedIntegersSortHighToLow) {
  const int16_t key_number = open_index({{0, 2, 0x18}}, false);
  struct Level {
    int16_t value;
    Bytes key;
  };
  const Level levels[] = {
      {100, {0x7F, 0x9B}}, {10, {0x7F, 0xF5}}, {0, {0x7F, 0xFF}}, {-1, {0x80, 0x00}}};
  for (const Level& l : levels) {
    uint8_t out[kMaxKeyLength] = {};
    EXPECT_EQ(key_build(e, key_number, rec(le16(l.value)).data(), out, 0), 2);
    EXPECT_EQ(Bytes(out, out + 2), l.key) << l.value;
  }
}

// A variable-length part is scanned no further than 65535 bytes from the
// start of the record: a text not ended by then ends there, and the texts
// after it count as missing.
TEST_P(KeyBuildRules, VariableLengthScanStopsAtTheLimit) {
  const int16_t key_number = open_index({{2, 3, 4}, {3, 3, 4}}, false);
  Bytes record = rec({}, std::string("A\0B\0", 4));
  record.resize(65535, 'x');
  uint8_t out[kMaxKeyLength] = {};
  EXPECT_EQ(key_build(e, key_number, record.data(), out, 0), 6);
  EXPECT_EQ(Bytes(out, out + 6), text("xxx   "));
}

// The hand-worked level_index key: level 100, last name SMITH, record 300.
TEST_P(KeyBuildRules, LevelIndexKeyMatchesTheHandWorkedBytes) {
  set.record_length = 414;
  set.shape.duplicates = true;
  set.shape.key_length = 22;
  set.segments = {{102, 2, 0x18}, {16, 16, 0}};
  ASSERT_EQ(set.open(), 0);
  Bytes record(414, 0);
  const Bytes last = tools::padded("SMITH", 15);
  std::copy(last.begin(), last.end(), record.begin() + 16);
  record[102] = golden::kLevelKeyLevel & 0xFF;
  record[103] = (golden::kLevelKeyLevel >> 8) & 0xFF;
  uint8_t out[kMaxKeyLength] = {};
  EXPECT_EQ(key_build(e, set.key_number(), record.data(), out,
                      static_cast<int32_t>(golden::kLevelKeyPosition)),
            22);
  EXPECT_EQ(Bytes(out, out + 22),
            Bytes(std::begin(golden::kLevelKey), std::end(golden::kLevelKey)));
}

TEST_P(KeyBuildRules, KeyOfOnlyFillBytesIsNull) {
  const int16_t key_number = open_index({{0, 4, 0}, {4, 2, 2}}, true, 1, 0x20);
  uint8_t out[kMaxKeyLength] = {};
  EXPECT_EQ(key_build(e, key_number, rec(text("      ")).data(), out, 77), 0);
  EXPECT_EQ(key_build(e, key_number, rec(text("     a")).data(), out, 77), 10);
}

TEST_P(KeyBuildRules, NullCheckOffKeepsABlankKey) {
  const int16_t key_number = open_index({{0, 4, 0}}, false, 0, 0x20);
  uint8_t out[kMaxKeyLength] = {};
  EXPECT_EQ(key_build(e, key_number, rec(text("    ")).data(), out, 0), 4);
}

TEST_P(KeyBuildRules, UnknownSegmentKindsAreFatal) {
  for (int16_t kind : {6, 7, 10, 15, 0x16}) {
    const int16_t key_number = open_index({{0, 2, 0}, {0, 2, kind}}, false);
    uint8_t out[kMaxKeyLength] = {};
    EXPECT_EQ(fatal_stop_of([&] { key_build(e, key_number, rec({}).data(), out, 0); }),
              fatal::unknown_segment_kind)
        << "mode " << kind;
    isam_close_all(e);
    ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  }
}

TEST(KeyUpper, RaisesOnlyAsciiLetters) {
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<uint8_t>(c);
    const uint8_t expected = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : b;
    EXPECT_EQ(key_upper(b), expected) << c;
  }
}

TOBRAX_ENGINE_TESTS(KeyBuildRules);

}  // namespace
}  // namespace search_test
