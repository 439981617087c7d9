// End to end: a bulletin pair that cannot be replaced, a fatal engine stop,
// and paths longer than a DOS program would take. In every failure both old
// files stay exactly as they were and nothing is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/site.h"

namespace app_test {
namespace {

class FailureTest : public testing::TestWithParam<Build> {};

const std::string kOutFileError = "\n\n\aError Opening Out File!\n";
const std::string kOldPlain = "\r\n old plain bulletin\r\n";
const std::string kOldTwin = "\x1b[0;1;34m old twin\r\n";
const std::string kStrace = TOBRAX_STRACE;  // empty when not installed

// The twin's name is taken by a directory: refused when its new file is
// made, so the new plain bulletin, complete by then, is dropped unused.
TEST_P(FailureTest, TwinNameTakenByADirectoryKeepsBothOldFiles) {
  Site site;
  site.build_standard();
  site.write_file("BBS\\BLT10", kOldPlain);
  site.make_directory("BBS\\BLT10G");
  site.write_file("BBS\\BLT10G\\KEEP", kOldTwin);
  RunResult r = site.run(GetParam());
  EXPECT_EQ(r.out, banner(GetParam()) + kOutFileError);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(site.read_file("BBS\\BLT10"), kOldPlain);
  EXPECT_EQ(site.list("BBS\\BLT10G"), std::vector<std::string>{"KEEP"});
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

// The twin cannot be replaced at its rename, the last step: the system
// refuses the run's second rename (strace makes it fail, as it fails for a
// twin this user may not replace). The new plain bulletin is in place by
// then and must give way to the old one again.
TEST_P(FailureTest, TwinRefusedAtItsRenameRollsThePlainBulletinBack) {
  if (kStrace.empty()) GTEST_SKIP() << "strace is not installed";
  Site site;
  site.build_standard();
  site.write_file("BBS\\BLT10", kOldPlain);
  site.write_file("BBS\\BLT10G", kOldTwin);
  const std::string renames = "rename,renameat,renameat2";
  // The leak check of a sanitized build cannot run under a tracer.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") + "detect_leaks=0";
  RunResult r = site.run_under({kStrace, "-f", "-qq", "-o", "/dev/null", "-E",
                                "ASAN_OPTIONS=" + asan_options, "-e", "trace=" + renames, "-e",
                                "inject=" + renames + ":error=EPERM:when=2"},
                               GetParam());
  EXPECT_EQ(r.out, banner(GetParam()) + kOutFileError);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(site.read_file("BBS\\BLT10"), kOldPlain);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), kOldTwin);
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

// The plain bulletin's name is taken by a directory, the twin is an old
// file: the twin may not be replaced alone either.
TEST_P(FailureTest, PlainThatCannotBeReplacedKeepsTheOldTwin) {
  Site site;
  site.build_standard();
  site.make_directory("BBS\\BLT10");
  site.write_file("BBS\\BLT10G", kOldTwin);
  RunResult r = site.run(GetParam());
  EXPECT_EQ(r.out, banner(GetParam()) + kOutFileError);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), kOldTwin);
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

TEST_P(FailureTest, BulletinDirectoryMissing) {
  Site site;
  site.build_standard();
  RunResult r = site.run(GetParam(), {"C:\\BBS\\NODE1", "C:\\BBS\\NOWHERE\\BLT10"});
  EXPECT_EQ(r.out, banner(GetParam()) + kOutFileError);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(site.list("BBS"), (std::vector<std::string>{"DATA", "NODE1"}));
}

// A key type that no comparison knows (0x12: 2 with the ignored bit 0x10)
// passes the open and stops the engine at the first key comparison of the
// lookup.
TEST_P(FailureTest, FatalEngineStopLeavesTheBulletinsAlone) {
  Site site;
  site.build_standard();
  site.patch("BBS\\DATA\\USERS.IDX", 17, "\x12");  // user_index's key type
  site.write_file("BBS\\BLT10", kOldPlain);
  site.write_file("BBS\\BLT10G", kOldTwin);
  RunResult r = site.run(GetParam());
  EXPECT_EQ(r.out, banner(GetParam()) + "\nISAM fatal error #210.\n" +
                       std::string(14, '\a'));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(site.read_file("BBS\\BLT10"), kOldPlain);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), kOldTwin);
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

// Paths of any length: a bulletin path far beyond 80 characters, and a
// base name of exactly 59 characters, the most the engine takes.
TEST_P(FailureTest, LongPathsAreUsedWhole) {
  Site site;
  site.build_standard();
  std::string dir = "BBS\\" + std::string(60, 'B');
  std::string base_name(47, 'U');  // C:\BBS\DATA\ + 47 = 59 characters
  site.make_directory(dir);
  site.build_user_set(base_name, standard_users());
  site.write_node_configs(base_name, "C:\\BBS\\DATA", "JOHN SMITH");
  std::string bulletin = dir + "\\" + std::string(120, 'L');
  RunResult r = site.run(GetParam(), {"C:\\BBS\\NODE1", "C:\\" + bulletin});
  EXPECT_EQ(r.out, banner(GetParam()));
  EXPECT_EQ(r.status, 0);
  std::string plain = site.read_file(bulletin);
  EXPECT_NE(plain.find(" JOHN SMITH                       Springfield, IL 42\r\n"),
            std::string::npos);
  EXPECT_NE(site.read_file(bulletin + "G").find("Springfield, IL 42\r\n\x1b[0;37m"),
            std::string::npos);
  EXPECT_EQ(site.list(dir).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Builds, FailureTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
