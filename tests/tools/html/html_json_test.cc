// tobrax-html --json on real plain bulletins: the heading's date and each
// entry split into name, From text and calls, or kept whole where the
// columns do not say where the name ends.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/expected_bulletin.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/html/html_run.h"

namespace html_test {
namespace {

using expected::entry_line;

// entries must hold at least one CR LF, where the test cuts off the first entry; json is compared
// byte for byte, commas and indents included.
struct JsonCase {
  const char* name;
  std::string entries;  // the entry lines as the plain bulletin holds them
  std::string json;     // the "entries" array's lines
};

// One character more than the longest name that is still split off; the 32 character case below
// tests the other side of that limit.
const std::string kLongName(33, 'N');

const JsonCase kJsonCases[] = {
    {"entries_newest_first",
     entry_line("JOHN SMITH", "SPRINGFIELD, IL", 42) + entry_line("ROOM MATE", "ROOM 101", 5),
     "    {\"name\": \"JOHN SMITH\", \"from\": \"SPRINGFIELD, IL\", \"calls\": 42},\n"
     "    {\"name\": \"ROOM MATE\", \"from\": \"ROOM 101\", \"calls\": 5}\n"},
    // A From text stored padded to the 25 columns of the From column (as
    // tobrax-mkset users --pad-from stores it) loses its padding, as the name.
    {"padded_from_trimmed", entry_line("KIM PARK", "Seoul, Korea             ", 77),
     "    {\"name\": \"KIM PARK\", \"from\": \"Seoul, Korea\", \"calls\": 77}\n"},
    {"caller_not_found", entry_line("NOBODY", "", 0),
     "    {\"name\": \"NOBODY\", \"from\": \"\", \"calls\": 0}\n"},
    {"negative_and_largest_calls",
     entry_line("A", "X", -7) + entry_line("B", "Y", 2147483647),
     "    {\"name\": \"A\", \"from\": \"X\", \"calls\": -7},\n"
     "    {\"name\": \"B\", \"from\": \"Y\", \"calls\": 2147483647}\n"},
    {"code_page_quotes_and_controls",
     entry_line("JOS\x90 \"Q\" \\\x01", "Z\x81RICH\x1b[0m", 3),
     "    {\"name\": \"JOSÉ \\\"Q\\\" \\\\\\u0001\", \"from\": \"ZüRICH\\u001b[0m\", "
     "\"calls\": 3}\n"},
    {"name_of_33_characters_kept_whole", entry_line(kLongName, "FAR AWAY", 9),
     "    {\"text\": \" " + kLongName + " FAR AWAY 9\"}\n"},
    {"name_of_32_characters_split", entry_line(std::string(32, 'N'), "NEAR", 1),
     "    {\"name\": \"" + std::string(32, 'N') + "\", \"from\": \"NEAR\", \"calls\": 1}\n"},
    {"line_without_calls_kept_whole", " A CHUNK OF A LONG LINE WITHOUT A NUMBER AT THE END\r\n",
     "    {\"text\": \" A CHUNK OF A LONG LINE WITHOUT A NUMBER AT THE END\"}\n"},
    {"calls_beyond_32_bits_kept_whole", entry_line("BIG", "X", 1) + " " +
     std::string(32, 'B') + " X 2147483648\r\n",
     "    {\"name\": \"BIG\", \"from\": \"X\", \"calls\": 1},\n"
     "    {\"text\": \" " + std::string(32, 'B') + " X 2147483648\"}\n"},
};

class Json : public testing::TestWithParam<JsonCase> {};

TEST_P(Json, GivesTheDateAndEachEntry) {
  ScratchDir dir("json");
  const std::string& entries = GetParam().entries;
  // Just past the first entry's CR LF. plain_bulletin takes the newest entry and the older ones
  // apart, so a case with one entry passes an empty rest.
  const size_t first_end = entries.find("\r\n") + 2;
  write_file(dir.file("BLT10"), expected::plain_bulletin("12/25/26", entries.substr(0, first_end),
                                                         entries.substr(first_end)));
  const auto run = run_html({"--json", dir.file("BLT10"), dir.file("last10.json")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The whole file is compared, so key order, indents and the final line feed are part of what is
  // tested.
  EXPECT_EQ(read_file(dir.file("last10.json")),
            "{\n  \"date\": \"12/25/26\",\n  \"entries\": [\n" + GetParam().json + "  ]\n}\n");
}

INSTANTIATE_TEST_SUITE_P(Bulletins, Json, testing::ValuesIn(kJsonCases),
                         test_support::CaseName());

TEST(JsonHeading, ABulletinWithoutEntriesHasAnEmptyList) {
  ScratchDir dir("json");
  std::string plain = expected::plain_bulletin("01/02/03", "", "");
  write_file(dir.file("BLT10"), plain);
  // No output file is named, so the JSON comes on standard output. An empty list is closed on its
  // own line, unlike a filled one, whose bracket stands on a line below the entries.
  const auto run = run_html({"--json", dir.file("BLT10")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "{\n  \"date\": \"01/02/03\",\n  \"entries\": []\n}\n");
}

}  // namespace
}  // namespace html_test
