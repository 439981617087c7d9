// End to end: bulletins that are symbolic links (into a web folder, a shared
// directory) or have a second hard link. A run replaces the file a link
// names, beside that file, and leaves every link as it was; a link chain
// that loops or is too long is a pair that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/site.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

const std::string kFoundJohn = john_smith_entry();
const std::string kOldPlain = old_heading() + old_entries(1, 3);
const std::string kOldTwin = "old twin, never read\r\n";

void link(const Site& site, const std::string& text, const std::string& dos_name) {
  fs::create_symlink(text, site.host_path(dos_name));
}

// Every link under drive C and the text it holds.
std::map<std::string, std::string> links_of(const Site& site) {
  std::map<std::string, std::string> links;
  for (const auto& entry : fs::recursive_directory_iterator(site.drive_c())) {
    if (entry.is_symlink()) {
      links[entry.path().string()] = fs::read_symlink(entry.path()).string();
    }
  }
  return links;
}

// New files of a run that were left behind anywhere under drive C.
std::vector<std::string> leftovers(const Site& site) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(site.drive_c())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tobrax-") != std::string::npos && !expected::is_lock_file(name)) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

struct LinkCase {
  const char* label;
  std::function<void(const Site&)> arrange;  // BLT10, BLT10G and what they name
  std::string plain_file;  // where the plain text lies, links followed
  std::string twin_file;
  bool written;            // false: a failed write, both old files kept
  std::string kept = old_entries(1, 3);
  std::string lock_dir = "WWW";  // where the pair's lock file lies
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

void old_files_in_www(const Site& site) {
  site.write_file("WWW\\last.txt", kOldPlain);
  site.write_file("WWW\\lastG.txt", kOldTwin);
}

const LinkCase kLinkCases[] = {
    {"RelativeLinksToExistingFiles",
     [](const Site& s) {
       old_files_in_www(s);
       link(s, "../WWW/last.txt", "BBS\\BLT10");
       link(s, "../WWW/lastG.txt", "BBS\\BLT10G");
     },
     "WWW\\last.txt", "WWW\\lastG.txt", true},
    {"AbsoluteLinksToExistingFiles",
     [](const Site& s) {
       old_files_in_www(s);
       link(s, s.host_path("WWW\\last.txt"), "BBS\\BLT10");
       link(s, s.host_path("WWW\\lastG.txt"), "BBS\\BLT10G");
     },
     "WWW\\last.txt", "WWW\\lastG.txt", true},
    // Plain and twin are resolved each on its own: only the twin is linked.
    {"OnlyTheTwinLinked",
     [](const Site& s) {
       s.write_file("BBS\\BLT10", kOldPlain);
       s.write_file("WWW\\lastG.txt", kOldTwin);
       link(s, "../WWW/lastG.txt", "BBS\\BLT10G");
     },
     "BBS\\BLT10", "WWW\\lastG.txt", true, old_entries(1, 3), "BBS"},
    {"ChainOfLinks",
     [](const Site& s) {
       old_files_in_www(s);
       link(s, "../WWW/hop", "BBS\\BLT10");
       link(s, "last.txt", "WWW\\hop");
       link(s, "../WWW/hopG", "BBS\\BLT10G");
       link(s, "lastG.txt", "WWW\\hopG");
     },
     "WWW\\last.txt", "WWW\\lastG.txt", true},
    // Links that name nothing yet: the files are created where they point.
    {"DanglingLinks",
     [](const Site& s) {
       link(s, "../WWW/last.txt", "BBS\\BLT10");
       link(s, "../WWW/lastG.txt", "BBS\\BLT10G");
     },
     "WWW\\last.txt", "WWW\\lastG.txt", true, ""},
    {"PlainLinkLoops",
     [](const Site& s) {
       link(s, "BLT10X", "BBS\\BLT10");
       link(s, "BLT10", "BBS\\BLT10X");
       s.write_file("BBS\\BLT10G", kOldTwin);
     },
     "", "BBS\\BLT10G", false},
    {"TwinLinkLoops",
     [](const Site& s) {
       s.write_file("BBS\\BLT10", kOldPlain);
       link(s, "BLT10G", "BBS\\BLT10G");
     },
     "BBS\\BLT10", "", false},
    // One link more than the host follows in a path.
    {"PlainChainTooLong",
     [](const Site& s) {
       old_files_in_www(s);
       link(s, "../WWW/hop1", "BBS\\BLT10");
       for (int i = 1; i <= 40; ++i) {
         link(s, i == 40 ? "last.txt" : "hop" + std::to_string(i + 1),
              "WWW\\hop" + std::to_string(i));
       }
       link(s, "../WWW/lastG.txt", "BBS\\BLT10G");
     },
     "WWW\\last.txt", "WWW\\lastG.txt", false},
};

class BulletinLinkTest
    : public testing::TestWithParam<std::tuple<LinkCase, Build>> {};

TEST_P(BulletinLinkTest, ReplacesTheFilesTheLinksNameAndKeepsTheLinks) {
  const auto& [c, build] = GetParam();
  Site site;
  site.build_standard();
  site.make_directory("WWW");
  c.arrange(site);
  const auto links_before = links_of(site);
  const std::string before = today();
  RunResult r = site.run(build);
  const std::string after = today();
  EXPECT_EQ(links_of(site), links_before);
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
  if (!c.written) {
    EXPECT_EQ(r.out, banner(build) + out_file_error());
    EXPECT_EQ(r.status, 255);
    if (!c.plain_file.empty()) {
      EXPECT_EQ(site.read_file(c.plain_file), kOldPlain);
    }
    if (!c.twin_file.empty()) {
      EXPECT_EQ(site.read_file(c.twin_file), kOldTwin);
    }
    return;
  }
  EXPECT_EQ(r.out, banner(build));
  EXPECT_EQ(r.status, 0);
  const std::string plain = site.read_file(c.plain_file);
  const std::string date =
      plain == plain_bulletin(after, kFoundJohn, c.kept) ? after : before;
  EXPECT_EQ(plain, plain_bulletin(date, kFoundJohn, c.kept));
  EXPECT_EQ(site.read_file(c.twin_file), ansi_bulletin(date, kFoundJohn, c.kept));
  const std::string plain_name = fs::path(site.host_path(c.plain_file)).filename();
  EXPECT_TRUE(site.exists(c.lock_dir + "\\" + expected::lock_file_name(plain_name)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BulletinLinkTest,
    testing::Combine(testing::ValuesIn(kLinkCases), testing::ValuesIn(kBuilds)),
    [](const auto& case_info) {
      return std::string(std::get<0>(case_info.param).label) + "_" +
             std::get<1>(case_info.param).label;
    });

// A second hard link of a bulletin is another name of the old file: the run
// puts a new file under the name it was given, and the other name keeps the
// old text.
class HardLinkTest : public testing::TestWithParam<Build> {};

TEST_P(HardLinkTest, OtherNamesKeepTheOldText) {
  Site site;
  site.build_standard();
  site.make_directory("WWW");
  site.write_file("BBS\\BLT10", kOldPlain);
  site.write_file("BBS\\BLT10G", kOldTwin);
  fs::create_hard_link(site.host_path("BBS\\BLT10"), site.host_path("WWW\\last.txt"));
  fs::create_hard_link(site.host_path("BBS\\BLT10G"), site.host_path("WWW\\lastG.txt"));
  RunResult r = site.run(GetParam());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(site.read_file("BBS\\BLT10").find(kFoundJohn), std::string::npos);
  EXPECT_EQ(site.read_file("WWW\\last.txt"), kOldPlain);
  EXPECT_EQ(site.read_file("WWW\\lastG.txt"), kOldTwin);
  EXPECT_EQ(fs::hard_link_count(site.host_path("BBS\\BLT10")), 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, HardLinkTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
