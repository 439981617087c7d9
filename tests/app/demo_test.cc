// End to end on the demo BBS as the build made it from samples/demo with
// tobrax-mkset: the runs that scripts/demo shows, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/site.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

class DemoTest : public testing::TestWithParam<Build> {};

TEST_P(DemoTest, FirstCallerThenSameCallerThenSecondCaller) {
  const Build& build = GetParam();
  Site site;  // the demo's drive C replaces the standard one
  for (const auto& entry : fs::recursive_directory_iterator(DEMO_DRIVE_C)) {
    const fs::path to = fs::path(site.drive_c()) / fs::relative(entry.path(), DEMO_DRIVE_C);
    if (entry.is_directory()) {
      fs::create_directories(to);
    } else {
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
    }
  }
  // The sample stores each from text padded to the From column's 25
  // characters, so the calls stand under "Total Calls".
  const std::string john =
      " JOHN SMITH                       Springfield, IL           42\r\n";
  const std::string mary =
      " MARY VAN DYKE                    Hoboken, NJ               7\r\n";

  std::string before = today();
  RunResult first = site.run(build);
  std::string date = today();
  EXPECT_EQ(first.out, banner(build));
  EXPECT_EQ(first.status, 0);
  if (site.read_file("BBS\\BLT10") != plain_bulletin(date, john, "")) {
    date = before;
  }
  EXPECT_EQ(site.read_file("BBS\\BLT10"), plain_bulletin(date, john, ""));
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), ansi_bulletin(date, john, ""));

  std::string plain = site.read_file("BBS\\BLT10");
  std::string twin = site.read_file("BBS\\BLT10G");
  EXPECT_EQ(site.run(build).status, 0);
  EXPECT_EQ(site.read_file("BBS\\BLT10"), plain);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), twin);

  RunResult switched = run_program(
      MKSET_PATH,
      {"node", "--user-file", "USERS", "--data-dir", "C:\\BBS\\DATA", "--caller",
       "MARY VAN DYKE", site.host_path("BBS\\NODE1")},
      site.drive_c(), site.drive_c());
  ASSERT_EQ(switched.status, 0) << switched.out;
  before = today();
  EXPECT_EQ(site.run(build).status, 0);
  date = today();
  if (site.read_file("BBS\\BLT10") != plain_bulletin(date, mary, john)) {
    date = before;
  }
  EXPECT_EQ(site.read_file("BBS\\BLT10"), plain_bulletin(date, mary, john));
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), ansi_bulletin(date, mary, john));
}

INSTANTIATE_TEST_SUITE_P(Builds, DemoTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
