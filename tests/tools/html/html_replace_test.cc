// The page replaces its old file as the bulletins do: through a link to the
// file it names, keeping the old file's permission bits, with no file of
// its own left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/tools/html/html_run.h"

namespace html_test {
namespace {

namespace fs = std::filesystem;

TEST(PageReplacement, KeepsTheOldModeAndFollowsALink) {
  ScratchDir dir("html");
  fs::create_directory(dir.file("www"));
  const std::string page = dir.file("www/last10.html");
  write_file(page, "old page\n");
  fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(page, dir.file("published.html"));
  write_file(dir.file("BLT10G"), known_twin(" A 1\r\n"));

  const auto run = run_html({dir.file("BLT10G"), dir.file("published.html")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("published.html")));
  EXPECT_EQ(pre_of(read_file(page)).substr(0, 1), "\n");
  EXPECT_NE(read_file(page).find("<title>Last 10 Callers 12/25/26</title>"), std::string::npos);
  EXPECT_EQ(fs::status(page).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names_in(dir.file("www")), std::vector<std::string>{"last10.html"});
}

}  // namespace
}  // namespace html_test
