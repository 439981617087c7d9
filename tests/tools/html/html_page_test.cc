// tobrax-html on real files: each twin's page shows the screen DOS shows
// (code page 437 characters, colours, cursor moves, clears), bad input is
// refused with nothing written, and the page of a known twin is the same
// byte for byte on every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/expected_bulletin.h"

#include "tests/support/scratch_dir.h"
#include "tests/tools/html/html_run.h"

namespace html_test {
namespace {

// Three entries with code page 437 letters, box characters and markup.
std::string known_entries() {
  // Both the known_twin case and the byte for byte test use these entries, so a change here also
  // changes the rows written out below and the stored page.
  return expected::entry_line("JOHN SMITH", "SPRINGFIELD, IL", 42) +
         expected::entry_line("ANNE-MARIE M\x9A" "LLER", "Z\x81RICH \xC4\xCD BOX", 7) +
         expected::entry_line("JOS\x90 \"PEPE\" NU\xA4" "EZ", "CAF\x82 & <BAR>", 1234);
}

// twin is written to the input file as it stands; rows and title are compared whole, with markup
// characters escaped as the page has them.
struct PageCase {
  const char* name;
  std::string twin;
  std::string rows;   // the <pre>'s content
  std::string title;
};

// Must stay above kPageCases: objects at namespace scope in one file are initialized in order, and
// the table copies this string.
const std::string kEighty(80, 'x');

// Sixty numbered lines, more than a DOS screen's 25, and their rows.
std::string numbered_lines(const char* line_end) {
  // Called with CR LF for the twin and with LF for the rows expected of it.
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "LINE " + std::to_string(i) + line_end;
  return text;
}

// In the cursor case, ABCDEF leaves the cursor in column 7; three back, X replaces D and column 5
// is saved. YZ follows, the cursor returns to 5, moves to 6, and "!" replaces Z: ABCXY!. Eighty
// characters fill a row and move the cursor down, so the CR LF after them ends an empty row. In
// the home case F1 replaces FI, then "*" replaces F: *1RST.
const PageCase kPageCases[] = {
    {"every_byte_from_0x80",
     "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F\r\n"
     "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F\r\n"
     "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\r\n"
     "\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\r\n"
     "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\r\n"
     "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF\r\n"
     "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\r\n"
     "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF\r\n",
     "ÇüéâäàåçêëèïîìÄÅ\n"
     "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ\n"
     "áíóúñÑªº¿⌐¬½¼¡«»\n"
     "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐\n"
     "└┴┬├─┼╞╟╚╔╩╦╠═╬╧\n"
     "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀\n"
     "αßΓπΣσµτΦΘΩδ∞φε∩\n"
     "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0\n",
     "ÇüéâäàåçêëèïîìÄÅ"},
    {"box_and_markup_and_controls_in_a_name",
     " \x1b[0;1;36m\xC9\xCD<B&C\"D\x01\x02\x07\x7F" "E\xCD\xBB\r\n",
     " <span class=\"f11\">╔═&lt;B&amp;C&quot;DE═╗</span>\n",
     "╔═&lt;B&amp;C&quot;DE═╗"},
    {"cursor_moves_and_save_restore",
     "ABCDEF\x1b[3DX\x1b[sYZ\x1b[u\x1b[1C!\r\n\x1b[2;10H*\x1b[A\x1b[B\x1b[B+",
     "ABCXY!\n         *\n          +\n", "ABCXY!"},
    {"erase_to_end_of_line", "HELLO WORLD\r\x1b[6C\x1b[K!", "HELLO !\n", "HELLO !"},
    {"clear_screen_keeps_what_follows", "OLD LINE\r\nOLD TWO\r\n\x1b[2JNEW\r\n", "NEW\n",
     "NEW"},
    {"empty_bulletin", "", "", "Bulletin"},
    {"missing_cr_goes_down_in_the_same_column", "AB\r\nCD\nEF\r\n", "AB\nCD\n  EF\n", "AB"},
    {"eighty_characters_wrap_before_the_line_end", kEighty + "\r\nNEXT",
     kEighty + "\n\nNEXT\n", kEighty},
    {"end_of_file_mark_ends_the_text", "SHOWN\x1A" "HIDDEN", "SHOWN\n", "SHOWN"},
    {"long_text_keeps_every_row", numbered_lines("\r\n"), numbered_lines("\n"), "LINE 1"},
    {"home_overwrites_the_first_row", "FIRST\r\nSECOND\x1b[HF1\x1b[f*", "*1RST\nSECOND\n",
     "*1RST"},
    {"tab_stops_every_eight_columns", "A\tB", "A       B\n", "A B"},
    {"attributes_bright_reverse_blink_concealed",
     "\x1b[1;33;44mY\x1b[0;7mR\x1b[0;5;31mB\x1b[8mC",
     "<span class=\"f14 b1\">Y</span><span class=\"f0 b7\">R</span>"
     "<span class=\"f4\">B</span><span class=\"f0\">C</span>\n",
     "YRBC"},
    {"known_twin", known_twin(known_entries()),
     "\n"
     "<span class=\"f9\"> Last 10 Callers                                               "
     "12/25/26</span>\n"
     "<span class=\"f10\">" + std::string(72, '=') + "</span>\n"
     "<span class=\"f15\"> Name                             From                      "
     "Total Calls</span>\n"
     "<span class=\"f10\">" + std::string(72, '=') + "</span>\n"
     "<span class=\"f10\"> </span><span class=\"f11\">JOHN SMITH" + std::string(23, ' ') +
     "SPRINGFIELD, IL 42</span>\n"
     "<span class=\"f11\"> ANNE-MARIE MÜLLER" + std::string(16, ' ') + "ZüRICH ─═ BOX 7</span>\n"
     "<span class=\"f11\"> JOSÉ &quot;PEPE&quot; NUñEZ" + std::string(16, ' ') +
     "CAFé &amp; &lt;BAR&gt; 1234</span>\n",
     "Last 10 Callers 12/25/26"},
};

// Holds nothing; the test makes its own scratch folder, so the cases share no files.
class Page : public testing::TestWithParam<PageCase> {};

TEST_P(Page, ShowsTheScreenDosShows) {
  ScratchDir dir("html");
  write_file(dir.file("twin"), GetParam().twin);
  const auto run = run_html({dir.file("twin"), dir.file("page.html")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // With an output file named, nothing may go to standard output.
  EXPECT_EQ(run.out, "");
  const std::string page = read_file(dir.file("page.html"));
  // pre_of takes off the line feed right after <pre>, so an empty first row still shows as a
  // leading "\n" in rows.
  EXPECT_EQ(pre_of(page), GetParam().rows);
  EXPECT_EQ(title_of(page), GetParam().title);
  // Standard output gets the same page.
  const auto to_stdout = run_html({dir.file("twin")});
  // Run again without an output file; here the page is the whole of standard output.
  ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, page);
}

INSTANTIATE_TEST_SUITE_P(Twins, Page, testing::ValuesIn(kPageCases),
                         test_support::CaseName());

// The page of the known twin, byte for byte: the same from every build (the
// Windows builds under Wine included), and the head every page carries.
TEST(PageBytes, KnownTwinGivesTheKnownPage) {
  ScratchDir dir("html");
  write_file(dir.file("BLT10G"), known_twin(known_entries()));
  const auto run = run_html({dir.file("BLT10G"), dir.file("last10.html")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Compares the entire file. A wanted change to the page's markup needs the stored page renewed
  // along with it.
  EXPECT_EQ(read_file(dir.file("last10.html")), read_file(KNOWN_PAGE_PATH));
}

// In the table, status 1 goes with input that cannot be used, 2 with a wrong command line and 3
// with output that cannot be written. message is the start of the error text, without the
// program's name.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // "IN" and "OUT" stand for the files
  // An empty input leaves IN unmade, which is what the missing_input case relies on.
  std::string input;              // written to IN unless empty
  int status;
  std::string message;
};

// A heading with neither column heads nor entries below it, which is too little to pass as a plain
// bulletin.
const std::string kBulletinHeading =
    "\r\n Last 10 Callers                                               12/25/26\r\n";

// The binary case gives its length because a plain literal would end at the NUL: A, B, CR, LF and
// C take offsets 0 to 4, so the NUL is at 5. The huge case is one byte over the limit, 1048577
// bytes.
const RefusalCase kRefusals[] = {
    {"missing_input", {"IN", "OUT"}, "", 1, "IN: cannot be opened: "},
    {"input_is_a_folder", {"FOLDER", "OUT"}, "", 1, "FOLDER: cannot be opened: "},
    {"binary_input", {"IN", "OUT"}, std::string("AB\r\nC\0D", 7), 1,
     "IN: not a text file (a NUL byte at offset 5)"},
    {"huge_input", {"IN", "OUT"}, std::string((1 << 20) + 1, 'A'), 1, "IN: larger than 1 MiB"},
    {"too_many_screen_lines", {"IN", "OUT"}, std::string(6000, '\n') + "x", 1,
     "IN: needs more than 5000 screen lines"},
    {"json_of_a_twin", {"--json", "IN", "OUT"}, known_twin(" A 1\r\n"), 1,
     "IN: not a plain bulletin (no \"Last 10 Callers\" heading)"},
    {"json_of_a_heading_alone", {"--json", "IN", "OUT"}, kBulletinHeading, 1,
     "IN: not a plain bulletin"},
    {"no_operand", {}, "", 2, "no input file given\nusage: tobrax-html TWIN [OUT]"},
    {"three_operands", {"IN", "OUT", "OUT"}, "x", 2, "more than two files given"},
    {"unknown_option", {"--page", "IN", "OUT"}, "x", 2, "unknown option --page"},
    {"output_folder_missing", {"IN", "NOWHERE"}, "x", 3, "NOWHERE: cannot be written: "},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, SaysWhyAndWritesNothing) {
  const RefusalCase& c = GetParam();
  ScratchDir dir("html");
  const std::string old_page = "<p>the page of yesterday</p>\n";
  // An old page stands at OUT beforehand, so the test can show that a refusal leaves its bytes
  // alone.
  write_file(dir.file("OUT"), old_page);
  if (!c.input.empty()) write_file(dir.file("IN"), c.input);
  const std::string folder = dir.file("FOLDER");
  write_file(dir.file("keep"), "");
  std::filesystem::create_directory(folder);
  // Taken once all files of the set-up exist, so a name that appears later was left by the
  // program.
  const auto before = names_in(dir.path());
  std::vector<std::string> args;
  std::string expected_message = c.message;
  for (const std::string& a : c.args) {
    const bool file = a == "IN" || a == "OUT" || a == "FOLDER";
    // The folder "none" is not created, so a page inside it cannot be opened for writing. Options
    // and other words pass unchanged.
    const std::string path = a == "NOWHERE" ? dir.file("none/page.html")
                             : file         ? dir.file(a)
                                            : a;
    args.push_back(path);
    if ((file || a == "NOWHERE") && expected_message.rfind(a + ":", 0) == 0) {
      expected_message = path + expected_message.substr(a.size());
    }
  }
  const auto run = run_html(args);
  EXPECT_EQ(run.exit_status, c.status);
  EXPECT_EQ(run.out, "");
  // Only the start is compared, as the system's own error text may follow.
  EXPECT_EQ(run.err.rfind("tobrax-html: " + expected_message, 0), 0u) << run.err;
  EXPECT_EQ(read_file(dir.file("OUT")), old_page);
  // The names must be the same too, so a temporary file left behind fails the test.
  EXPECT_EQ(names_in(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(BadInput, Refusal, testing::ValuesIn(kRefusals),
                         test_support::CaseName());

}  // namespace
}  // namespace html_test
