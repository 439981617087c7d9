// tobrax-inspect's command line and its failures to open: wrong usage and a
// set that cannot be opened end with status 2 and say why on standard error,
// a set opens by a DOS path under the drive map as the programs open it, and
// the open reports the engine's error code and file number as TOBRAXS does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/inspect/inspect_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/userset_builder.h"

namespace inspect_test {
namespace {

// Each test gets its own scratch directory holding a synthetic set of 50 users at BBS/DATA/USERS,
// runs the tool there and judges it by its exit status and its two output streams. The set is
// written by build(), which runs before each test and again inside the test that damages the
// files. The run() helper passes the scratch directory along, so relative operands such as
// BBS/DATA/USERS name files in it. Tests that need another layout add folders or copies beside the
// standard set.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { build(); }
  void build() {
    std::filesystem::create_directories(dir_.file("BBS/DATA"));
    // The builder returns an empty string on success and otherwise a text, which the assertion
    // prints. A failed ASSERT leaves build() only, so a caller carries on after it.
    ASSERT_EQ(tools::build_synthetic_userset(dir_.file("BBS/DATA/USERS"), 50, {}), "");
  }
  test_support::LimitedRun run(const std::vector<std::string>& args) {
    return run_inspect(args, dir_.path());
  }
  ScratchDir dir_{"tobrax-inspect"};
};

TEST_F(CommandLine, WrongUsageEndsWithStatus2AndTheReason) {
  struct Wrong {
    std::vector<std::string> args;
    const char* says;
  };
  // An option that wants a value takes the next argument whatever it is: in `check --max
  // BBS/DATA/USERS` the path becomes the value of --max, no operand is left, and the complaint is
  // about operands rather than the number. The last row shows that options belong to a command,
  // since check knows --max and header does not.
  const Wrong cases[] = {
      {{}, "usage: tobrax-inspect check"},
      {{"repair", "BBS/DATA/USERS"}, "unknown command 'repair'"},
      {{"check"}, "too few operands"},
      {{"check", "A", "B"}, "too many operands"},
      {{"check", "--fix", "BBS/DATA/USERS"}, "unknown option --fix"},
      {{"check", "--max", "BBS/DATA/USERS"}, "too few operands"},
      {{"check", "--max", "lots", "BBS/DATA/USERS"}, "--max wants a number"},
      {{"check", "--json=yes", "BBS/DATA/USERS"}, "--json takes no value"},
      {{"tree", "--index", "no_such_index", "BBS/DATA/USERS"}, "no index named 'no_such_index'"},
      {{"header", "--max", "3", "BBS/DATA/USERS"}, "unknown option --max"},
  };
  for (const Wrong& w : cases) {
    const test_support::LimitedRun r = run(w.args);
    EXPECT_EQ(r.exit_status, 2) << w.says;
    EXPECT_NE(r.err.find(w.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << w.says;
  }
}

TEST_F(CommandLine, HelpListsEveryCommandOnStandardOutput) {
  const test_support::LimitedRun r = run({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  for (const char* command : {"check", "users", "header", "tree", "lookup", "drives"}) {
    EXPECT_NE(r.out.find(std::string("tobrax-inspect ") + command), std::string::npos) << command;
  }
}

TEST_F(CommandLine, OpensTheSetByADosPathUnderTheDriveMap) {
  // The spellings vary letter case, separators and the backslash after the drive colon; the last
  // has no drive at all.
  for (const char* base : {"C:\\BBS\\DATA\\USERS", "c:\\bbs\\data\\users", "C:BBS/DATA/USERS",
                           "BBS/DATA/USERS"}) {
    const test_support::LimitedRun r = run({"check", base});
    EXPECT_EQ(r.exit_status, 0) << base << "\n" << r.out << r.err;
  }
}

// A host path of any length opens the set, for every command that takes
// one: the engine's 59-character limit is the DOS name's, not the tool's.
TEST_F(CommandLine, OpensTheSetByAHostPathOfAnyLength) {
  const std::string folder =
      dir_.file("retrocomputing/dosbox-bbs/drives/drive-c/BBS/DATA/with a long name");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(tools::build_synthetic_userset(folder + "/USERS", 50, {}), "");
  // The JSON must echo the base exactly as given, so the separators are put in the host's form
  // before the path is used and compared.
  const std::string base = std::filesystem::path(folder + "/USERS").make_preferred().string();
  // Guards the test itself: with a shorter path it would pass without going beyond the DOS limit.
  ASSERT_GT(base.size(), 59u);
  for (const char* command : {"check", "header", "tree", "users"}) {
    const test_support::LimitedRun r = run({command, base, "--json"});
    EXPECT_EQ(r.exit_status, 0) << command << "\n" << r.out << r.err;
    if (std::string(command) != "users") {
      EXPECT_EQ(json_of(r)["base"], base) << command;
    }
  }
}

TEST_F(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
  for (const char* command : {"check", "header", "tree"}) {
    // The shell takes the first argument after the script as $0, so the tool's path needs no
    // quoting inside the script. Because of exec, the status is the tool's own. Writes to
    // /dev/full fail as on a full disk.
    const test_support::LimitedRun r = test_support::run_limited(
        "/bin/sh", {"-c", std::string("exec \"$0\" ") + command + " BBS/DATA/USERS >/dev/full",
                    TOBRAX_INSPECT_PATH},
        {}, dir_.path(), std::chrono::seconds(60));
    EXPECT_EQ(r.exit_status, 2) << command;
    EXPECT_NE(r.err.find("standard output could not be written"), std::string::npos) << r.err;
  }
}

TEST_F(CommandLine, JsonStaysValidForNamesThatAreNotUtf8) {
  // Neither byte is valid UTF-8 here: 0x81 is a continuation byte with no lead, and 0xE9 opens a
  // three-byte sequence that the following slash breaks off. Each becomes one U+FFFD, the bytes EF
  // BF BD, in the expected base.
  const std::string odd = "DATA\x81\xE9";
  std::filesystem::create_directories(dir_.file(odd));
  for (const char* ext : {".DAT", ".IDX"}) {
    std::filesystem::copy_file(dir_.file("BBS/DATA/USERS") + ext, dir_.file(odd + "/USERS") + ext);
  }
  for (const char* command : {"check", "header", "tree"}) {
    const test_support::LimitedRun r = run({command, "--json", odd + "/USERS"});
    EXPECT_EQ(r.exit_status, 0) << command << r.err;
    const Json doc = json_of(r);
    ASSERT_TRUE(doc.is_object()) << command;
    EXPECT_EQ(doc["base"], "DATA\xEF\xBF\xBD\xEF\xBF\xBD/USERS") << command;
  }
}

TEST_F(CommandLine, AnUnopenableSetIsReportedAsTheProgramsReportIt) {
  struct Unopenable {
    const char* base;
    std::function<void(const ScratchDir&)> spoil;
    const char* says;
  };
  // File 0 is the data file and file 1 the index, so removing or cutting short USERS.IDX must be
  // reported against file 1.
  const Unopenable cases[] = {
      {"BBS/DATA/NOBODY", [](const ScratchDir&) {}, "Could Not Open ISAM Files! Error 12, File 0"},
      {"BBS/DATA/USERS",
       [](const ScratchDir& d) { std::filesystem::remove(d.file("BBS/DATA/USERS.IDX")); },
       "Could Not Open ISAM Files! Error 12, File 1"},
      {"BBS/DATA/USERS",
       [](const ScratchDir& d) { std::filesystem::resize_file(d.file("BBS/DATA/USERS.IDX"), 100); },
       "Could Not Open ISAM Files! Error 36, File 1"},
      {"Z:\\USERS", [](const ScratchDir&) {}, "Could Not Open ISAM Files! Error 12, File 0"},
      {"C:\\A-BASE-NAME-LONGER-THAN-THE-FIFTY-NINE-CHARACTERS-THE-ENGINE-TAKES",
       [](const ScratchDir&) {}, "Error 12, File 0"},
  };
  for (const Unopenable& u : cases) {
    // Undoes the previous row's damage: without it, the row that truncates USERS.IDX would find
    // the file already removed.
    build();
    u.spoil(dir_);
    for (const char* command : {"check", "header", "tree"}) {
      const test_support::LimitedRun r = run({command, u.base});
      EXPECT_EQ(r.exit_status, 2) << command << " " << u.base;
      EXPECT_NE(r.err.find(u.says), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace inspect_test
