// End to end on a BBS installed on long-named folders and configured with
// the DOS names DOSBox shows for them: the node directory, the data
// directory and the bulletin folder are all reached through aliases, on a
// drive mapped by TOBRAX_DRIVE_C and on one mounted by a DOSBox
// configuration. Both programs find the caller and write the pair, byte for
// byte.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/app/site.h"
#include "tools/userset_builder.h"

namespace app_test {
namespace {

// How drive C is mapped for the run.
struct Mapping {
  const char* label;
  bool dosbox;  // by a DOSBox configuration instead of TOBRAX_DRIVE_C
};

void PrintTo(const Mapping& m, std::ostream* os) { *os << m.label; }

constexpr Mapping kMappings[] = {{"Variable", false}, {"DosboxConfiguration", true}};

class AliasSite : public testing::TestWithParam<std::tuple<Mapping, Build>> {};

TEST_P(AliasSite, BothProgramsFindTheCallerThroughAliases) {
  const auto& [mapping, build] = GetParam();
  Site site;
  // DOSBox shows these as BBSFIL~1, NODEON~1, USERDA~1 and BULLET~1.
  for (const char* folder :
       {"bbs files", "bbs files\\node one", "bbs files\\user data", "bulletin folder"}) {
    site.make_directory(folder);
  }
  ASSERT_EQ(tools::write_node_configs(site.host_path("bbs files\\node one"), "USERS",
                                      "C:\\BBSFIL~1\\USERDA~1", "JOHN SMITH"),
            "");
  ASSERT_EQ(tools::build_userset(site.host_path("bbs files\\user data\\USERS"),
                                 standard_users(), tools::UsersetOptions{}),
            "");
  ASSERT_EQ(tools::build_lock_set(site.host_path("bbs files\\user data")), "");
  std::vector<std::string> env;
  if (mapping.dosbox) {
    site.write_file("dosbox.conf", "[autoexec]\r\nmount c \"" + site.drive_c() + "\"\r\nc:\r\n");
    env = {"TOBRAX_DRIVE_C=", "TOBRAX_DOSBOX_CONF=" + site.host_path("dosbox.conf")};
  }
  const std::string before = today();
  const RunResult r = site.run(build, {"C:\\BBSFIL~1\\NODEON~1", "C:\\BULLET~1\\BLT10"}, env);
  const std::string after = today();
  EXPECT_EQ(r.out, banner(build));
  EXPECT_EQ(r.status, 0);
  const std::string plain = site.read_file("bulletin folder\\BLT10");
  const std::string date =
      plain == plain_bulletin(after, john_smith_entry(), "") ? after : before;
  EXPECT_EQ(plain, plain_bulletin(date, john_smith_entry(), ""));
  EXPECT_EQ(site.read_file("bulletin folder\\BLT10G"),
            ansi_bulletin(date, john_smith_entry(), ""));
  EXPECT_EQ(site.list("bulletin folder"), (std::vector<std::string>{"BLT10", "BLT10G"}));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AliasSite, testing::Combine(testing::ValuesIn(kMappings), testing::ValuesIn(kBuilds)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).label) + "_" +
             std::get<1>(case_info.param).label;
    });

}  // namespace
}  // namespace app_test
