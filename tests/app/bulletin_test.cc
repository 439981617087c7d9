// End to end: runs that write the bulletin pair, or leave it alone because
// the caller already heads it. Both files are compared byte for byte with
// what the BBS shows its callers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/site.h"
#include "tools/userset_builder.h"

namespace app_test {
namespace {

// Expects the pair written with entry on top and kept below, dated today
// (either side of a midnight that fell during the run).
void expect_pair(const Site& site, const std::string& date_before,
                 const std::string& date_after, const std::string& entry,
                 const std::string& kept) {
  std::string plain = site.read_file("BBS\\BLT10");
  std::string date = plain == plain_bulletin(date_after, entry, kept)
                         ? date_after
                         : date_before;
  EXPECT_EQ(plain, plain_bulletin(date, entry, kept));
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), ansi_bulletin(date, entry, kept));
}

std::string menu_record_bytes(const std::string& caller) {
  tools::Bytes bytes;
  EXPECT_EQ(tools::encode_menu_config(caller, bytes), "");
  return std::string(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// Who the caller is, and what the lookup finds. No old bulletin.

struct CallerCase {
  const char* label;
  std::string caller;
  std::string entry;  // the new top line
  std::function<void(Site&)> arrange;
  bool extra_argument = false;  // a third argument, to be ignored
};

void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.label; }

const std::string kFoundJohn = john_smith_entry();
// JOHN SMITH is the builder's first record, right behind the data header.
const size_t kJohnsRecord = tools::user_record_position(0);

const CallerCase kCallerCases[] = {
    {"Found", "JOHN SMITH", kFoundJohn, nullptr},
    {"FoundThoughLowerCase", "john smith",
     entry_line("john smith", "Springfield, IL", 42), nullptr},
    {"LastNameWithInnerBlank", "MARY VAN DYKE",
     entry_line("MARY VAN DYKE", "Hoboken, NJ", 7), nullptr},
    {"NoBlankIsAFirstNameAlone", "SYSOP",
     entry_line("SYSOP", "The Board Room", 1234), nullptr},
    {"TwoBlanksDoNotMatch", "JOHN  SMITH", entry_line("JOHN  SMITH", "", 0),
     nullptr},
    {"NotInTheUserFile", "NOBODY HERE", entry_line("NOBODY HERE", "", 0), nullptr},
    // The record is still in the index but marked deleted: its data is not
    // shown.
    {"DeletedRecordShowsAsNotFound", "DEAD BEEF", entry_line("DEAD BEEF", "", 0),
     nullptr},
    // Negative, largest, zero; "%" in From printed as stored.
    {"SignedCallsAndPercentInFrom", "ANN LEE",
     " ANN LEE                          100% Pure %s%n -3\r\n", nullptr},
    {"EmptyFrom", "BOB JONES", entry_line("BOB JONES", "", 0), nullptr},
    // Parts longer than 15 characters are looked up by their first 15; the
    // name is written whole and pushes From to the right.
    {"NameLongerThanItsColumn", "ABCDEFGHIJKLMNOPQRST UVWXYZABCDEFGHIJKLMN",
     " ABCDEFGHIJKLMNOPQRST UVWXYZABCDEFGHIJKLMN Long Name Valley 2147483647\r\n",
     nullptr},
    // A From that fills the record to its last byte, with no NUL, is cut at
    // the record's end; the next record's bytes do not follow it.
    {"FromRunsToTheRecordsEnd", "JOHN SMITH",
     entry_line("JOHN SMITH", std::string(104, 'F'), 42),
     [](Site& s) {
       s.patch("BBS\\DATA\\USERS.DAT", kJohnsRecord + 310, std::string(104, 'F'));
     }},
    // A data file header naming the longest possible record: the whole of it
    // is read, and nothing lands outside the record buffer.
    {"DataHeaderNamesTheLongestRecord", "JOHN SMITH", kFoundJohn,
     [](Site& s) {
       std::string data = s.read_file("BBS\\DATA\\USERS.DAT");
       data.resize(kJohnsRecord + 65535, '\0');
       data[4] = '\xff';  // record length, least significant byte first
       data[5] = '\xff';
       s.write_file("BBS\\DATA\\USERS.DAT", data);
     }},
    {"ExtraArgumentsIgnored", "JOHN SMITH", kFoundJohn, nullptr, true},
    // Trailing blanks of the two QORBBS.CNF texts are not part of them.
    {"BlankPaddedConfigTexts", "JOHN SMITH", kFoundJohn,
     [](Site& s) {
       s.write_node_configs("USERS     ", "C:\\BBS\\DATA    ", "JOHN SMITH");
     }},
    // QORMENU.CNF of 32 bytes: the name reads as empty and is looked up as
    // blanks.
    {"QormenuWithoutCallerName", "",
     " " + std::string(32, ' ') + "  0\r\n",
     [](Site& s) {
       s.write_file("BBS\\NODE1\\QORMENU.CNF",
                    menu_record_bytes("JOHN SMITH").substr(0, 32));
     }},
    // A name that fills the record to its end, with no NUL, and a file
    // longer than the record: the name stops at byte 88.
    {"CallerNameRunsToTheRecordsEnd", std::string(57, 'N'),
     entry_line(std::string(57, 'N'), "", 0),
     [](Site& s) {
       s.write_file("BBS\\NODE1\\QORMENU.CNF",
                    std::string(32, '\0') + std::string(70, 'N'));
     }},
};

class CallerTest : public testing::TestWithParam<std::tuple<CallerCase, Build>> {};

TEST_P(CallerTest, PutsTheCallersEntryOnTop) {
  const auto& [c, build] = GetParam();
  Site site;
  site.build_standard(c.caller);
  if (c.arrange) {
    c.arrange(site);
  }
  std::vector<std::string> args{"C:\\BBS\\NODE1", "C:\\BBS\\BLT10"};
  if (c.extra_argument) {
    args.push_back("C:\\BBS\\OTHER");
  }
  std::string before = today();
  RunResult r = site.run(build, args);
  std::string after = today();
  EXPECT_EQ(r.out, banner(build));
  EXPECT_EQ(r.status, 0);
  expect_pair(site, before, after, c.entry, "");
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallerTest,
    testing::Combine(testing::ValuesIn(kCallerCases), testing::ValuesIn(kBuilds)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).label) + "_" +
             std::get<1>(case_info.param).label;
    });

// ---------------------------------------------------------------------------
// What the old plain bulletin holds, and what is carried over. The caller is
// JOHN SMITH, found.

struct OldBulletinCase {
  const char* label;
  std::string old_plain;
  std::optional<std::string> kept;  // nullopt: both files left as they were
  std::string caller = "JOHN SMITH";
  std::string entry = kFoundJohn;  // the new top line, when one is written
};

void PrintTo(const OldBulletinCase& c, std::ostream* os) { *os << c.label; }

// Lines of 78, 79 and 157 characters: a read takes 79 characters at most,
// the line feed included, so they take 1, 2 and 2 reads.
std::string line_of(size_t length, char c) {
  return std::string(length, c) + "\r\n";
}
const std::string kLongLines = line_of(78, 'a') + line_of(79, 'b') + line_of(157, 'c');
const std::string kStaleTwin = "stale twin, never read\r\n";

const OldBulletinCase kOldBulletinCases[] = {
    {"HeadingOnly", old_heading(), ""},
    {"FewerThanNineEntries", old_heading() + old_entries(1, 3), old_entries(1, 3)},
    {"NineEntries", old_heading() + old_entries(1, 9), old_entries(1, 9)},
    {"TenthAndLaterDropped", old_heading() + old_entries(1, 12), old_entries(1, 9)},
    {"CallerAlreadyOnTop", old_heading() + kFoundJohn + old_entries(1, 3),
     std::nullopt},
    // The whole name field is compared: a caller whose name only begins
    // the top entry's name is another caller.
    {"CallerBeginsTheTopEntrysName",
     old_heading() + " JOHN SMITHSON                    Smithville, TN 5\r\n",
     " JOHN SMITHSON                    Smithville, TN 5\r\n"},
    {"CallerIsTheTopEntrysFirstWords",
     old_heading() + entry_line("JOHN SMITH JR", "Springfield, IL", 3),
     entry_line("JOHN SMITH JR", "Springfield, IL", 3)},
    // Names that fill their column, or overflow it, are on top as a run
    // writes them; the caller one character short of such a name is not.
    {"ThirtyOneCharacterNameOnTop",
     old_heading() + entry_line(std::string(31, 'N'), "", 0), std::nullopt,
     std::string(31, 'N')},
    {"ThirtyTwoCharacterNameOnTop",
     old_heading() + entry_line(std::string(32, 'N'), "", 0), std::nullopt,
     std::string(32, 'N')},
    {"FortyCharacterNameOnTop",
     old_heading() + entry_line(std::string(40, 'N'), "", 0), std::nullopt,
     std::string(40, 'N')},
    {"ThirtyOneCharactersUnderThirtyTwo",
     old_heading() + entry_line(std::string(32, 'N'), "", 0),
     entry_line(std::string(32, 'N'), "", 0), std::string(31, 'N'),
     entry_line(std::string(31, 'N'), "", 0)},
    {"ThirtyTwoCharactersUnderForty",
     old_heading() + entry_line(std::string(40, 'N'), "", 0),
     entry_line(std::string(40, 'N'), "", 0), std::string(32, 'N'),
     entry_line(std::string(32, 'N'), "", 0)},
    // The top entry is the caller's own, but the line was cut before the
    // blank after the name: not the whole field, so another caller.
    {"TopEntryCutAtTheNamesEnd", old_heading() + " JOHN SMITH",
     " JOHN SMITH"},
    {"TopEntryDiffersInCase",
     old_heading() + " john smith                       Springfield, IL 41\r\n",
     " john smith                       Springfield, IL 41\r\n"},
    {"CallerFurtherDown", old_heading() + old_entry(1) + kFoundJohn,
     old_entry(1) + kFoundJohn},
    // Five of the nine slots go to the long lines; four entries fit behind.
    {"LongLinesTakeSeveralSlots", old_heading() + kLongLines + old_entries(1, 9),
     kLongLines + old_entries(1, 4)},
    // A heading line of 100 characters takes two of the five heading reads,
    // so the last rule is carried over as an entry.
    {"LongHeadingLineShiftsTheEntries",
     "\r\n" + std::string(100, 'T') + "\r\n" + std::string(72, '=') + "\r\n" +
         " Name\r\n" + std::string(72, '=') + "\r\n" + old_entries(1, 9),
     std::string(72, '=') + "\r\n" + old_entries(1, 8)},
    {"NoFinalLineFeed", old_heading() + old_entry(1) + " LAST LINE 7",
     old_entry(1) + " LAST LINE 7"},
    {"EndOfFileMarkerEndsTheText",
     old_heading() + old_entry(1) + " CUT HERE\x1a" + " NEVER READ\r\n",
     old_entry(1) + " CUT HERE"},
    {"PercentSignsKept", old_heading() + " 100%s %d %n %% %x\r\n",
     " 100%s %d %n %% %x\r\n"},
    {"LoneCarriageReturnKept", old_heading() + " A\rB\r\n C\r", " A\rB\r\n C\r"},
    {"LineFeedsBecomeCrLf", old_heading() + " UNIX ONE\n UNIX TWO\n",
     " UNIX ONE\r\n UNIX TWO\r\n"},
    // An empty name compares as a single blank, which every entry begins
    // with.
    {"EmptyCallerMatchesAnyEntry", old_heading() + old_entry(1), std::nullopt, ""},
};

class OldBulletinTest
    : public testing::TestWithParam<std::tuple<OldBulletinCase, Build>> {};

TEST_P(OldBulletinTest, KeepsNineLinesOrLeavesThePairAlone) {
  const auto& [c, build] = GetParam();
  Site site;
  site.build_standard(c.caller);
  site.write_file("BBS\\BLT10", c.old_plain);
  site.write_file("BBS\\BLT10G", kStaleTwin);
  std::string before = today();
  RunResult r = site.run(build);
  std::string after = today();
  EXPECT_EQ(r.out, banner(build));
  EXPECT_EQ(r.status, 0);
  if (c.kept) {
    expect_pair(site, before, after, c.entry, *c.kept);
  } else {
    EXPECT_EQ(site.read_file("BBS\\BLT10"), c.old_plain);
    EXPECT_EQ(site.read_file("BBS\\BLT10G"), kStaleTwin);
  }
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OldBulletinTest,
    testing::Combine(testing::ValuesIn(kOldBulletinCases),
                     testing::ValuesIn(kBuilds)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).label) + "_" +
             std::get<1>(case_info.param).label;
    });

// Run after run, each program reading back what it wrote before: the list
// grows one caller at a time, newest first, up to ten; a caller already on
// top changes nothing, one whose name begins the top name is added.
TEST(BulletinHistory, GrowsToTenCallersNewestFirst) {
  struct Call {
    const char* caller;
    bool changes;
    std::string entry;
  };
  const Call calls[] = {
      {"JOHN SMITH", true, kFoundJohn},
      {"MARY VAN DYKE", true, entry_line("MARY VAN DYKE", "Hoboken, NJ", 7)},
      {"MARY VAN DYKE", false, ""},
      {"SYSOP", true, entry_line("SYSOP", "The Board Room", 1234)},
      {"KIM PARK", true, entry_line("KIM PARK", "Seoul", 77)},
      {"ZED ZULU", true, entry_line("ZED ZULU", "Zanzibar", 3)},
      {"BOB JONES", true, entry_line("BOB JONES", "", 0)},
      {"ANN LEE", true, entry_line("ANN LEE", "100% Pure %s%n", -3)},
      {"NOBODY HERE", true, entry_line("NOBODY HERE", "", 0)},
      {"JOHN SMITHSON", true, entry_line("JOHN SMITHSON", "Smithville, TN", 5)},
      {"JOHN SMITH", true, kFoundJohn},
      {"KIM PARK", true, entry_line("KIM PARK", "Seoul", 77)},
      {"JOHN SMITH", true, kFoundJohn},
  };
  for (const Build& build : kBuilds) {
    SCOPED_TRACE(build.label);
    Site site;
    site.build_standard();
    std::vector<std::string> entries;  // newest first
    for (const Call& call : calls) {
      SCOPED_TRACE(call.caller);
      site.write_node_configs("USERS", "C:\\BBS\\DATA", call.caller);
      std::string old_plain = site.read_file("BBS\\BLT10");
      std::string old_twin = site.read_file("BBS\\BLT10G");
      std::string before = today();
      ASSERT_EQ(site.run(build).status, 0);
      std::string after = today();
      if (!call.changes) {
        EXPECT_EQ(site.read_file("BBS\\BLT10"), old_plain);
        EXPECT_EQ(site.read_file("BBS\\BLT10G"), old_twin);
        continue;
      }
      entries.insert(entries.begin(), call.entry);
      entries.resize(std::min<size_t>(entries.size(), 10));
      std::string kept;
      for (size_t i = 1; i < entries.size(); ++i) {
        kept += entries[i];
      }
      expect_pair(site, before, after, entries[0], kept);
    }
    EXPECT_EQ(entries.size(), 10u);
  }
}

}  // namespace
}  // namespace app_test
