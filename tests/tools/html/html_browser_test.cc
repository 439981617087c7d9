// The page of a known twin in a real browser (headless Chromium): its
// screenshot shows the heading, the rules, the column heads and the entries
// in the DOS palette's colours, top to bottom; the browser's own DOM holds
// the text of every line; and tidy finds no error in the page.
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expected_bulletin.h"
#include "tests/support/run_limited.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/html/html_run.h"

namespace html_test {
namespace {

using expected::entry_line;

// The expected bands name these four values; each also stands in kPalette, since colour_bands can
// report only colours it finds there.
constexpr uint32_t kBrightBlue = 0x5555FF;
constexpr uint32_t kBrightGreen = 0x55FF55;
constexpr uint32_t kBrightWhite = 0xFFFFFF;
constexpr uint32_t kBrightCyan = 0x55FFFF;
// Black is left out: it fills the background and would win nearly every pixel row, and
// colour_bands uses 0 to mean that a row has no colour.
constexpr uint32_t kPalette[] = {0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55,
                                 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

std::string entries() {
  // The literal is split before "EZ" because E is a hex digit: "\xA4EZ" would read on past the two
  // digits meant.
  return entry_line("JOHN SMITH", "SPRINGFIELD, IL", 42) +
         entry_line("JOS\x90 \"PEPE\" NU\xA4" "EZ", "CAF\x82 & <BAR> \xC4\xCD", 1234) +
         entry_line("SYSOP", "THE BOARD", 9999);
}

// The lines of text the screen shows, in UTF-8.
const std::vector<std::string> kShownLines = {
    " Last 10 Callers" + std::string(47, ' ') + "12/25/26",
    std::string(72, '='),
    " Name" + std::string(29, ' ') + "From" + std::string(22, ' ') + "Total Calls",
    " JOHN SMITH" + std::string(23, ' ') + "SPRINGFIELD, IL 42",
    " JOSÉ \"PEPE\" NUñEZ" + std::string(16, ' ') + "CAFé & <BAR> ─═ 1234",
    " SYSOP" + std::string(28, ' ') + "THE BOARD 9999",
};

// Pixels lie row after row, three bytes each, without padding. A default Image is 0 by 0, so its
// size must be checked before at() is called.
struct Image {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(unsigned x, unsigned y) const {
    // In an image 800 wide, at(2, 2) starts at byte (2 * 800 + 2) * 3 = 4806.
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

// Any failure gives an empty Image, so the caller's check of the width fails instead of reading
// pixels that are not there.
Image decode_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Image out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Set between the two read calls: PNG_IMAGE_SIZE works from the format, and finish_read converts
  // the pixels to it.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return Image();
  }
  out.width = image.width;
  out.height = image.height;
  return out;
}

// Top to bottom, the palette colour most pixels of each pixel row have
// exactly (edges drawn in blends of colours count for none), runs of the
// same colour taken as one band.
std::vector<uint32_t> colour_bands(const Image& image) {
  std::vector<uint32_t> bands;
  for (unsigned y = 0; y < image.height; ++y) {
    std::map<uint32_t, int> counts;
    for (unsigned x = 0; x < image.width; ++x) {
      const uint32_t colour = image.at(x, y);
      for (const uint32_t p : kPalette) {
        if (colour == p) ++counts[p];
      }
    }
    // 0 stands for a row without a palette colour.
    uint32_t best = 0;
    int most = 3;  // a few stray pixels make no band
    for (const auto& [colour, count] : counts) {
      // At least four pixels are needed. The map runs from the lowest value up, so at equal counts
      // the lower colour value stays.
      if (count > most) {
        best = colour;
        most = count;
      }
    }
    // A row without a colour leaves the list alone, so the black gaps between lines of one colour
    // do not split their band: the three entries give a single bright cyan one.
    if (best != 0 && (bands.empty() || bands.back() != best)) bands.push_back(best);
  }
  return bands;
}

// The profile lies in the test's own scratch folder, so runs share no browser state.
std::vector<std::string> chromium_args(const ScratchDir& dir) {
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + dir.file("profile")};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // root has no sandbox
  return args;
}

test_support::LimitedRun chromium(const ScratchDir& dir, std::vector<std::string> args,
                                  const std::string& page) {
  std::vector<std::string> all = chromium_args(dir);
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("file://" + page);
  return test_support::run_limited(CHROMIUM_PATH, all, {}, dir.path(),
                                   std::chrono::seconds(120));
}

// Drops the tags and turns four entities back into characters, in one pass: "&amp;lt;" gives
// "&lt;", not "<".
std::string unescaped(const std::string& html) {
  std::string out;
  bool in_tag = false;
  for (size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    // The flag is set before the text is copied and cleared after it, so both angle brackets of a
    // tag are dropped.
    if (c == '<') in_tag = true;
    if (!in_tag) {
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
      bool entity = false;
      for (const auto& [name, ch] : kEntities) {
        if (html.compare(i, std::string(name).size(), name) == 0) {
          out += ch;
          // Stops on the entity's last character, as the loop steps once more: "&lt;" at 10 sets i
          // to 13, and reading goes on at 14.
          i += std::string(name).size() - 1;
          entity = true;
          break;
        }
      }
      if (!entity) out += c;
    }
    if (c == '>') in_tag = false;
  }
  return out;
}

// Makes the page afresh for each test; a failed assertion in SetUp keeps the test's body from
// running.
class Browser : public testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("BLT10G"), known_twin(entries()));
    const auto run = run_html({dir.file("BLT10G"), page});
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }
  // Declared before page, whose initializer calls dir.file().
  ScratchDir dir{"browser"};
  std::string page = dir.file("last10.html");
};

TEST_F(Browser, ScreenshotShowsEachPartInItsDosColour) {
  const auto run = chromium(dir, {"--window-size=800,300", "--screenshot=" + dir.file("shot.png")},
                            page);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const Image image = decode_png(dir.file("shot.png"));
  // The sizes are asserted first, since at() checks no bounds.
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 300u);
  EXPECT_EQ(image.at(2, 2), 0x000000u) << "the page's background";
  // Five bands for heading, rule, column heads, rule and entries, in that order.
  EXPECT_EQ(colour_bands(image),
            (std::vector<uint32_t>{kBrightBlue, kBrightGreen, kBrightWhite, kBrightGreen,
                                   kBrightCyan}));
}

TEST_F(Browser, DomHoldsTheTextOfEveryLine) {
  const auto run = chromium(dir, {"--dump-dom"}, page);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const size_t start = run.out.find("<pre>");
  const size_t end = run.out.find("</pre>");
  ASSERT_NE(start, std::string::npos) << run.out;
  ASSERT_NE(end, std::string::npos) << run.out;
  // The cut begins with the "<pre>" tag itself, which unescaped() removes.
  const std::string text = unescaped(run.out.substr(start, end - start));
  size_t at = 0;
  for (const std::string& line : kShownLines) {
    // A line feed on both sides makes the match a whole line. HTML parsing drops the one right
    // after <pre>; the twin's empty first row supplies the one the heading needs.
    const size_t found = text.find("\n" + line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nin\n" << text;
    // Points at the line feed that ends this line, as it also begins the next.
    at = found + line.size() + 1;
  }
}

TEST_F(Browser, TidyFindsNoError) {
  const auto run = test_support::run_limited(TIDY_PATH, {"-errors", "-q", page}, {}, "",
                                             std::chrono::seconds(60));
  // tidy ends with 1 for warnings alone, so 0 rules those out too.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace html_test
