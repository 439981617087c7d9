// End to end: the start of a run, from the command line through the
// configuration records to opening the file sets. The failure cases run both
// programs on a real file set and compare what they print and their exit
// status; no bulletin may appear.
#include <gtest/gtest.h>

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

// Member i's header lies at 64 * i; the key type at byte 17 of a header.
constexpr size_t kMagicOffset = 0;
constexpr size_t kKeyTypeOffset = 17;
size_t member_header(int member) { return 64 * static_cast<size_t>(member); }

std::string bbs_record(const std::string& name, const std::string& dir) {
  tools::Bytes bytes;
  std::string error = tools::encode_bbs_config(name, dir, bytes);
  EXPECT_EQ(error, "");
  return std::string(bytes.begin(), bytes.end());
}

struct StartCase {
  const char* label;
  std::function<void(Site&)> arrange;
  std::optional<std::vector<std::string>> args;  // default: node, bulletin
  std::function<std::string(const Build&)> message;  // after the banner
  std::function<int(const Build&)> status;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

std::function<int(const Build&)> status_is(int status) {
  return [status](const Build&) { return status; };
}

// Could Not Open with the engine's error and the file number in each build.
std::function<std::string(const Build&)> open_fails(int error, int file_m,
                                                    int file_s) {
  return [=](const Build& b) {
    return open_failure(error, b.multi_node ? file_m : file_s);
  };
}

// Without a data directory the lock probe (TOBRAXM) or the user file set
// (TOBRAXS) is looked for in the root directory of the current drive, where
// there is none.
std::string nothing_in_root(const Build& b) {
  return b.multi_node ? open_failure(0, 0) : open_failure(12, 0);
}

const std::string kNoQorbbs = "\n\n\aUnable to Open QORBBS.CNF\n\n";
const std::string kNoQormenu = "\n\n\aUnable to Open QORMENU.CNF\n\n";

const StartCase kStartCases[] = {
    {"NoArguments", nullptr, std::vector<std::string>{}, usage, status_is(1)},
    {"OneArgument", nullptr, std::vector<std::string>{"C:\\BBS\\NODE1"}, usage,
     status_is(1)},
    {"QorbbsMissing", [](Site& s) { s.remove("BBS\\NODE1\\QORBBS.CNF"); },
     std::nullopt, [](const Build&) { return kNoQorbbs; }, status_is(2)},
    {"NodeDirectoryMissing", nullptr,
     std::vector<std::string>{"C:\\BBS\\NODE9", "C:\\BBS\\BLT10"},
     [](const Build&) { return kNoQorbbs; }, status_is(2)},
    {"DriveNotMapped", nullptr,
     std::vector<std::string>{"Q:\\BBS\\NODE1", "C:\\BBS\\BLT10"},
     [](const Build&) { return kNoQorbbs; }, status_is(2)},
    {"QormenuMissing", [](Site& s) { s.remove("BBS\\NODE1\\QORMENU.CNF"); },
     std::nullopt, [](const Build&) { return kNoQormenu; }, status_is(2)},
    // Shorter than 233 bytes: the data directory reads as empty.
    {"QorbbsWithoutDataDirectory",
     [](Site& s) {
       s.write_file("BBS\\NODE1\\QORBBS.CNF",
                    bbs_record("TOBRAXNOSUCHSET", "C:\\BBS\\DATA").substr(0, 232));
     },
     std::nullopt, nothing_in_root, status_is(1)},
    {"QorbbsEmpty", [](Site& s) { s.write_file("BBS\\NODE1\\QORBBS.CNF", ""); },
     std::nullopt, nothing_in_root, status_is(1)},
    {"DataFileMissing", [](Site& s) { s.remove("BBS\\DATA\\USERS.DAT"); },
     std::nullopt, open_fails(12, 1, 0), status_is(1)},
    {"IndexFileMissing", [](Site& s) { s.remove("BBS\\DATA\\USERS.IDX"); },
     std::nullopt, open_fails(12, 2, 1), status_is(1)},
    {"DataFileForeignMagic",
     [](Site& s) { s.patch("BBS\\DATA\\USERS.DAT", kMagicOffset, "\x62"); },
     std::nullopt, open_fails(43, 1, 0), status_is(1)},
    {"IndexFileForeignMagic",
     [](Site& s) { s.patch("BBS\\DATA\\USERS.IDX", kMagicOffset, "\x62"); },
     std::nullopt, open_fails(43, 2, 1), status_is(1)},
    {"IndexMemberKeyTypeRefused",
     [](Site& s) {
       s.patch("BBS\\DATA\\USERS.IDX", member_header(2) + kKeyTypeOffset, "\x02");
     },
     std::nullopt, open_fails(52, 2, 1), status_is(1)},
    // C:\BBS\DATA\ and a 48-character name: 60 characters, one more than a
    // base name may hold. The files exist; the name is refused whole.
    {"BaseNameTooLong",
     [](Site& s) {
       std::string name(48, 'U');
       s.build_user_set(name, standard_users());
       s.write_node_configs(name, "C:\\BBS\\DATA", "JOHN SMITH");
     },
     std::nullopt, open_fails(12, 1, 0), status_is(1)},
};

class StartUpTest
    : public testing::TestWithParam<std::tuple<StartCase, Build>> {};

TEST_P(StartUpTest, PrintsTheReasonAndWritesNoBulletin) {
  const auto& [c, build] = GetParam();
  Site site;
  site.build_standard();
  if (c.arrange) {
    c.arrange(site);
  }
  RunResult r = c.args ? site.run(build, *c.args) : site.run(build);
  EXPECT_EQ(r.out, banner(build) + c.message(build));
  EXPECT_EQ(r.status, c.status(build));
  EXPECT_FALSE(site.exists("BBS\\BLT10"));
  EXPECT_FALSE(site.exists("BBS\\BLT10G"));
  EXPECT_EQ(site.list("BBS"), (std::vector<std::string>{"DATA", "NODE1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpTest,
    testing::Combine(testing::ValuesIn(kStartCases), testing::ValuesIn(kBuilds)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).label) + "_" +
             std::get<1>(case_info.param).label;
    });

// The lock file set DUMMYLOK matters to TOBRAXM alone: TOBRAXS runs on.
struct LockCase {
  const char* label;
  std::function<void(Site&)> arrange;
  int error;  // TOBRAXM's report, always about file 0
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.label; }

// The user file set in a 51-character data directory, with or without the
// lock file set beside it.
void use_long_data_directory(Site& s, bool with_lock) {
  std::string dir = "BBS\\" + std::string(44, 'D');
  s.make_directory(dir);
  s.write_node_configs("USERS", "C:\\" + dir, "JOHN SMITH");
  tools::build_userset(s.host_path(dir + "\\USERS"), standard_users(), {});
  if (with_lock) tools::build_lock_set(s.host_path(dir));
}

const LockCase kLockCases[] = {
    {"LockFileMissing", [](Site& s) { s.remove("BBS\\DATA\\DUMMYLOK.DAT"); }, 0},
    {"LockFileForeignMagic",
     [](Site& s) { s.patch("BBS\\DATA\\DUMMYLOK.DAT", kMagicOffset, "\x60"); }, 43},
    {"LockFileShorterThanItsHeader",
     [](Site& s) { s.write_file("BBS\\DATA\\DUMMYLOK.DAT", std::string(63, '\0')); },
     36},
    // A 51-character data directory: TOBRAXM's lock base name
    // "<dir>\DUMMYLOK" is 60 characters and refused; TOBRAXS never forms it.
    {"DataDirectoryTooLongForTheLockName",
     [](Site& s) { use_long_data_directory(s, true); }, 12},
    // The same name without the file: not finding DUMMYLOK.DAT comes first.
    {"DataDirectoryTooLongAndNoLockFile",
     [](Site& s) { use_long_data_directory(s, false); }, 0},
};

class LockFileTest : public testing::TestWithParam<std::tuple<LockCase, Build>> {};

TEST_P(LockFileTest, StopsTobraxmOnly) {
  const auto& [c, build] = GetParam();
  Site site;
  site.build_standard();
  c.arrange(site);
  RunResult r = site.run(build);
  if (build.multi_node) {
    EXPECT_EQ(r.out, banner(build) + open_failure(c.error, 0));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(site.exists("BBS\\BLT10"));
  } else {
    EXPECT_EQ(r.out, banner(build));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(site.exists("BBS\\BLT10"));
    EXPECT_TRUE(site.exists("BBS\\BLT10G"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileTest,
    testing::Combine(testing::ValuesIn(kLockCases), testing::ValuesIn(kBuilds)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).label) + "_" +
             std::get<1>(case_info.param).label;
    });

// The open records each build's mode in the headers of the files it opens:
// TOBRAXM 3 (shared, permanent) in the user file set and DUMMYLOK, TOBRAXS
// 0x32 in the user file set only. The builder stores mode 0. Every other byte
// of the files stays as the builder wrote it: what a write of the whole
// header block from the images read at open would give, when nothing else
// writes the files meanwhile.
class OpenModeTest : public testing::TestWithParam<Build> {};

TEST_P(OpenModeTest, HeadersCarryTheBuildsModeAndNothingElseChanges) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  const char* const kFiles[] = {"BBS\\DATA\\USERS.DAT", "BBS\\DATA\\USERS.IDX",
                                "BBS\\DATA\\DUMMYLOK.DAT"};
  const int kModes[] = {build.multi_node ? 3 : 0x32, build.multi_node ? 3 : 0x32,
                        build.multi_node ? 3 : 0};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    std::string bytes = site.read_file(kFiles[i]);
    ASSERT_GE(bytes.size(), 64u);
    bytes[8] = static_cast<char>(kModes[i] & 0xFF);
    bytes[9] = static_cast<char>(kModes[i] >> 8);
    expected.push_back(bytes);
  }
  ASSERT_EQ(site.run(build).status, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(site.read_file(kFiles[i]), expected[i]) << kFiles[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, OpenModeTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
