// Another program holding the BBS's files open, on Windows, where the
// sharing modes are enforced between programs. The test itself is that
// other program: it holds a file with the Windows share flags a DOS program
// on another node would have, while TOBRAXM or TOBRAXS runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/site.h"

namespace app_test {
namespace {

const std::string kOldPlain = "\r\n old plain bulletin\r\n";
const std::string kOldTwin = "\x1b[0;1;34m old twin\r\n";

// A file of the site held open until the object goes.
class Held {
 public:
  Held(const Site& site, const std::string& dos_name, DWORD share) {
    std::wstring path;
    for (const char c : site.host_path(dos_name)) path += static_cast<wchar_t>(c == '/' ? '\\' : c);
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~Held() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool held() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

class HeldFileTest : public testing::TestWithParam<Build> {};

// A program that keeps the user data file to itself (deny read and write):
// the run cannot open it, and says so as for any file it cannot open.
TEST_P(HeldFileTest, UserFileHeldExclusivelyIsAnOpenFailure) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  const Held other(site, "BBS\\DATA\\USERS.DAT", 0);
  ASSERT_TRUE(other.held());
  const RunResult r = site.run(build);
  EXPECT_EQ(r.out, banner(build) + open_failure(12, build.multi_node ? 1 : 0));
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(site.exists("BBS\\BLT10"));
}

// Another node reading and writing the user file as TOBRAXM shares it (deny
// none): both programs open it beside that node and list the caller.
TEST_P(HeldFileTest, UserFileSharedByAnotherNodeOpens) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  const Held other(site, "BBS\\DATA\\USERS.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
  const Held other_index(site, "BBS\\DATA\\USERS.IDX", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(other.held() && other_index.held());
  const RunResult r = site.run(build);
  EXPECT_EQ(r.out, banner(build));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(site.read_file("BBS\\BLT10").find(john_smith_entry()), std::string::npos);
}

// A configuration record held exclusively: the DOS sharing violation, 32,
// is the exit status, as any reason a record cannot be opened.
TEST_P(HeldFileTest, ConfigurationRecordHeldExclusivelyIsASharingViolation) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  const Held other(site, "BBS\\NODE1\\QORBBS.CNF", 0);
  ASSERT_TRUE(other.held());
  const RunResult r = site.run(build);
  EXPECT_EQ(r.out, banner(build) + "\n\n\aUnable to Open QORBBS.CNF\n\n");
  EXPECT_EQ(r.status, 32);
}

// A caller on another node reading the bulletin: Windows replaces no file
// held open. The run waits its bound, then fails as a failed write does,
// with both old files as they were; once the reader has let go, a run
// replaces the pair.
TEST_P(HeldFileTest, BulletinHeldByAReaderIsLeftAsItWas) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  site.write_file("BBS\\BLT10", kOldPlain);
  site.write_file("BBS\\BLT10G", kOldTwin);
  {
    const Held reader(site, "BBS\\BLT10G", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader.held());
    const RunResult r = site.run(build, kStandardArgs, {"TOBRAX_REPLACE_WAIT=0.3"});
    EXPECT_EQ(r.out, banner(build) + out_file_error());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(site.read_file("BBS\\BLT10"), kOldPlain);
    EXPECT_EQ(site.read_file("BBS\\BLT10G"), kOldTwin);
    EXPECT_EQ(site.list("BBS"), (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
  }
  const RunResult again = site.run(build);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(site.read_file("BBS\\BLT10").find(john_smith_entry()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Builds, HeldFileTest, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build>& b) {
                           return std::string(b.param.label);
                         });

// A bulletin the sysop made read-only (the attribute) stays as it is: the
// run fails as a write in place would, unless the caller already heads the
// list and nothing is written.
struct ReadOnlyCase {
  const char* label;
  const char* file;  // the one made read-only
  bool caller_on_top;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.label; }

class ReadOnlyBulletinTest : public testing::TestWithParam<std::tuple<ReadOnlyCase, Build>> {};

TEST_P(ReadOnlyBulletinTest, IsLeftAsItWas) {
  const auto& [c, build] = GetParam();
  Site site;
  site.build_standard();
  const std::string plain = c.caller_on_top ? old_heading() + john_smith_entry() : kOldPlain;
  site.write_file("BBS\\BLT10", plain);
  site.write_file("BBS\\BLT10G", kOldTwin);
  std::wstring path;
  for (const char ch : site.host_path(c.file)) path += static_cast<wchar_t>(ch == '/' ? '\\' : ch);
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult r = site.run(build);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(r.out, banner(build) + (c.caller_on_top ? "" : out_file_error()));
  EXPECT_EQ(r.status, c.caller_on_top ? 0 : 255);
  EXPECT_EQ(site.read_file("BBS\\BLT10"), plain);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), kOldTwin);
  EXPECT_EQ(site.list("BBS"), (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
}

const ReadOnlyCase kReadOnlyCases[] = {
    {"Plain", "BBS\\BLT10", false},
    {"Twin", "BBS\\BLT10G", false},
    {"PlainWithTheCallerOnTop", "BBS\\BLT10", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyBulletinTest,
                         testing::Combine(testing::ValuesIn(kReadOnlyCases),
                                          testing::ValuesIn(kBuilds)),
                         [](const auto& named) {
                           return std::string(std::get<0>(named.param).label) + "_" +
                                  std::get<1>(named.param).label;
                         });

}  // namespace
}  // namespace app_test
