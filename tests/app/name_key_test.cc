// The user_index key formed from the caller's name, and the trimming of the
// configuration texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/bbs_records.h"
#include "app/caller_lookup.h"

namespace {

using tobrax::build_name_key;
using tobrax::name_key;

// A 16-byte key half: text padded with blanks to 15 characters, then NUL.
std::string half(const std::string& text) {
  std::string h = text;
  // resize also cuts: a text of 20 characters keeps its first 15, so a half is 16 bytes whatever
  // the input.
  h.resize(15, ' ');
  h.push_back('\0');
  return h;
}

// The whole 64-byte key buffer: last half, first half, 32 zero bytes.
std::string key(const std::string& last, const std::string& first) {
  // 16 + 16 + 32 = 64 bytes, with the last name in front although the caller's name starts with
  // the first name.
  return half(last) + half(first) + std::string(32, '\0');
}

struct NameKeyCase {
  const char* label;
  std::string name;
  std::string expected;
};

class NameKeyTest : public testing::TestWithParam<NameKeyCase> {};

TEST_P(NameKeyTest, FillsBothHalvesAndZeroesTheRest) {
  // build_name_key leaves its result in this buffer, which outlives each case. The filler makes a
  // byte it fails to write show up as 0xAA instead of passing as a zero or as the previous case's
  // text.
  std::memset(name_key, 0xAA, sizeof name_key);  // left over from before
  build_name_key(GetParam().name);
  // The explicit length keeps the comparison going past the NUL after each half, so the zero tail
  // is checked as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name_key), sizeof name_key),
            GetParam().expected);
}

// The split is at the first blank and everything after it is the last part, further blanks
// included. For the 79-character limit: 79 x's put the blank at index 79, just outside, so the
// last part is empty; 77 x's put it at index 77, which leaves index 78 for one more character, the
// A of ABCDEF.
INSTANTIATE_TEST_SUITE_P(
    Names, NameKeyTest,
    testing::Values(
        NameKeyCase{"LowerCaseIsRaised", "john smith", key("SMITH", "JOHN")},
        NameKeyCase{"LastPartKeepsInnerBlank", "JOHN VAN DYKE",
                    key("VAN DYKE", "JOHN")},
        NameKeyCase{"TwoBlanksLeaveALeadingBlank", "JOHN  SMITH",
                    key(" SMITH", "JOHN")},
        NameKeyCase{"NoBlankIsAllFirstName", "SYSOP", key("", "SYSOP")},
        NameKeyCase{"EmptyNameIsAllBlanks", "", key("", "")},
        NameKeyCase{"OnlyAsciiLettersChangeCase", "jos\xe9 \xe5sa-o'b",
                    key("\xe5SA-O'B", "JOS\xe9")},
        NameKeyCase{"TrailingBlankGivesEmptyLastName", "JOHN ", key("", "JOHN")},
        NameKeyCase{"FifteenCharactersFitExactly", "ABCDEFGHIJKLMNO PQRSTUVWXYZABCD",
                    key("PQRSTUVWXYZABCD", "ABCDEFGHIJKLMNO")},
        NameKeyCase{"LongerPartsAreCutToFifteen",
                    "abcdefghijklmnopqrst uvwxyzabcdefghijklmnop",
                    key("UVWXYZABCDEFGHI", "ABCDEFGHIJKLMNO")},
        // The work copy holds 79 characters: a blank at position 79 or
        // later is not seen, so the whole name is the first part.
        NameKeyCase{"BlankBeyondTheWorkCopyIsNotSeen",
                    std::string(79, 'x') + " SMITH", key("", "XXXXXXXXXXXXXXX")},
        NameKeyCase{"LastPartEndsWithTheWorkCopy",
                    std::string(77, 'x') + " ABCDEF", key("A", "XXXXXXXXXXXXXXX")}),
    [](const testing::TestParamInfo<NameKeyCase>& case_info) {
      // The label becomes part of the test's name, so it may hold only letters, digits and
      // underscores and must be unique within the suite.
      return std::string(case_info.param.label);
    });

struct TrimCase {
  const char* name;
  std::string text;
  std::string expected;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesTrailingBlanksOnly) {
  // A copy, because the trimming changes its argument and the parameter is const.
  std::string text = GetParam().text;
  EXPECT_EQ(tobrax::trim_trailing_blanks(text), GetParam().expected);
  // The result has to arrive both ways: as the return value and in the string passed in.
  EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimTest,
                         testing::Values(TrimCase{"TrailingBlanks", "USERS   ", "USERS"},
                                         TrimCase{"OnlyBlanks", "    ", ""},
                                         TrimCase{"Empty", "", ""},
                                         TrimCase{"LeadingBlanksStay", "  C:\\BBS  ", "  C:\\BBS"},
                                         TrimCase{"TabStays", "DATA\t ", "DATA\t"},
                                         TrimCase{"InnerBlankStays", "A B", "A B"}),
                         [](const testing::TestParamInfo<TrimCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// From offset 1 the text stops at the NUL at index 3; from offset 4 no NUL follows, so only the
// length 8 ends it. An offset equal to the length is allowed and gives an empty text.
TEST(RecordText, EndsAtNulOrAtTheRecordsEnd) {
  const uint8_t record[8] = {'x', 'A', 'B', 0, 'C', 'D', 'E', 'F'};
  EXPECT_EQ(tobrax::record_text(record, 8, 1), "AB");
  EXPECT_EQ(tobrax::record_text(record, 8, 4), "CDEF");
  EXPECT_EQ(tobrax::record_text(record, 8, 8), "");
}

}  // namespace
