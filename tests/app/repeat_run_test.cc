// A path unit may start the program more than once for one call. A run for
// the caller who already heads the bulletin writes nothing: the bulletin
// pair and the user file set keep their bytes and their modification times.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/site.h"

namespace app_test {
namespace {

struct Seen {
  std::string bytes;
  long long seconds = 0;
  long nanoseconds = 0;
  bool operator==(const Seen&) const = default;
};

Seen seen(const Site& site, const std::string& dos_name) {
  struct stat info {};
  EXPECT_EQ(stat(site.host_path(dos_name).c_str(), &info), 0) << dos_name;
  return {site.read_file(dos_name), static_cast<long long>(info.st_mtim.tv_sec),
          info.st_mtim.tv_nsec};
}

class RepeatRunTest : public testing::TestWithParam<Build> {};

TEST_P(RepeatRunTest, SecondRunForTheSameCallWritesNothing) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  ASSERT_EQ(site.run(build).status, 0);
  const std::vector<std::string> files = {
      "BBS\\BLT10", "BBS\\BLT10G", "BBS\\DATA\\USERS.DAT", "BBS\\DATA\\USERS.IDX",
      "BBS\\DATA\\DUMMYLOK.DAT", "BBS\\NODE1\\QORMENU.CNF"};
  std::vector<Seen> before;
  for (const std::string& f : files) before.push_back(seen(site, f));
  for (int run = 0; run < 3; ++run) {
    RunResult again = site.run(build);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, banner(build));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(seen(site, files[i]) == before[i]) << files[i];
  }
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, RepeatRunTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
