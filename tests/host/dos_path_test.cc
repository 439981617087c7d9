// DOS paths onto host paths: drives, separators, the case rule and its
// tie-break, names that are to be created.
#include "host/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/file_io.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::make_dir;
using test_support::write_bytes;

// Drive C: is the scratch directory's "c". Its tree:
//   c/BBS/Data/users.dat
//   c/Case/README  c/Case/ReadMe  c/Case/readme   (three case variants)
//   c/Case/Mixed.TXT
//   c/Tie/ seven of the eight case variants of "abc", all but "ABC"
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dir(dir_.host("c/BBS/Data"));
    make_dir(dir_.host("c/Case"));
    write_bytes(dir_.host("c/BBS/Data/users.dat"), "u");
    for (const char* name : {"README", "ReadMe", "readme", "Mixed.TXT"}) {
      write_bytes(dir_.host(std::string("c/Case/") + name), name);
    }
    make_dir(dir_.host("c/Tie"));
    for (const char* name : {"abc", "abC", "aBc", "Abc", "aBC", "AbC", "ABc"}) {
      write_bytes(dir_.host(std::string("c/Tie/") + name), name);
    }
    setenv("TOBRAX_DRIVE_C", dir_.host("c").c_str(), 1);
    unsetenv("TOBRAX_DRIVE_Q");
  }
  void TearDown() override { unsetenv("TOBRAX_DRIVE_C"); }

  // The host path, relative to the scratch directory, or the error code.
  std::string resolve(const char* dos_path, bool for_create, int* error) {
    char out[host::kHostPathSize];
    *error = host::resolve_dos_path(dos_path, for_create, out, sizeof out);
    if (*error != 0) return "";
    std::string result = out;
    const std::string prefix = dir_.path() + "/";
    if (result.compare(0, prefix.size(), prefix) == 0) {
      result.erase(0, prefix.size());
    }
    return result;
  }

  ScratchDir dir_{"tobrax-host", 'T'};
};

struct PathCase {
  const char* dos_path;
  bool for_create;
  int error;
  const char* host_path;  // relative to the scratch directory
};

TEST_F(DosPathTest, MapsDrivesSeparatorsAndCase) {
  const PathCase cases[] = {
      {"C:\\BBS\\Data\\users.dat", false, 0, "c/BBS/Data/users.dat"},
      {"C:\\BBS\\DATA\\USERS.DAT", false, 0, "c/BBS/Data/users.dat"},
      {"c:/bbs/data/Users.Dat", false, 0, "c/BBS/Data/users.dat"},
      {"C:BBS\\DATA\\USERS.DAT", false, 0, "c/BBS/Data/users.dat"},
      {"C:\\BBS\\\\DATA\\USERS.DAT", false, 0, "c/BBS/Data/users.dat"},
      {"C:\\BBS\\.\\DATA\\USERS.DAT", false, 0, "c/BBS/Data/users.dat"},
      {"C:\\BBS\\DATA\\..\\DATA\\USERS.DAT", false, 0,
       "c/BBS/Data/../Data/users.dat"},
      {"C:\\BBS\\DATA\\", false, 0, "c/BBS/Data"},
      {"C:", false, 0, "c"},
      {"C:\\", false, 0, "c"},
      // Exact spelling wins; otherwise the smallest name byte by byte.
      {"C:\\CASE\\readme", false, 0, "c/Case/readme"},
      {"C:\\CASE\\ReadMe", false, 0, "c/Case/ReadMe"},
      {"C:\\CASE\\rEADME", false, 0, "c/Case/README"},
      {"C:\\CASE\\MIXED.TXT", false, 0, "c/Case/Mixed.TXT"},
      {"C:\\TIE\\ABC", false, 0, "c/Tie/ABc"},
      {"C:\\TIE\\aBC", false, 0, "c/Tie/aBC"},
      // Missing names, directories and drives.
      {"C:\\BBS\\DATA\\NOPE.DAT", false, host::kNoSuchFile, ""},
      {"C:\\NODIR\\USERS.DAT", false, host::kNoSuchFile, ""},
      {"C:\\BBS\\DATA\\USERS.DAT\\X", false, host::kNoSuchFile, ""},
      {"Q:\\USERS.DAT", false, host::kNoSuchFile, ""},
      {"q:USERS.DAT", true, host::kNoSuchFile, ""},
      {"", false, host::kNoSuchFile, ""},
      // A name to be created: its directory must exist, an existing case
      // variant of it is the one replaced.
      {"C:\\BBS\\DATA\\NEW.TXT", true, 0, "c/BBS/Data/NEW.TXT"},
      {"C:\\BBS\\DATA\\USERS.DAT", true, 0, "c/BBS/Data/users.dat"},
      {"C:\\CASE\\rEADME", true, 0, "c/Case/README"},
      {"C:\\NODIR\\NEW.TXT", true, host::kNoSuchFile, ""},
      {"C:\\NODIR\\DEEPER\\NEW.TXT", true, host::kNoSuchFile, ""},
  };
  for (const PathCase& c : cases) {
    int error = -1;
    const std::string host_path = resolve(c.dos_path, c.for_create, &error);
    EXPECT_EQ(error, c.error) << c.dos_path;
    EXPECT_EQ(host_path, c.host_path) << c.dos_path;
  }
}

TEST_F(DosPathTest, DriveDirectoryMayEndWithSlashOrBeEmpty) {
  int error = -1;
  setenv("TOBRAX_DRIVE_D", (dir_.host("c") + "//").c_str(), 1);
  EXPECT_EQ(resolve("D:\\BBS", false, &error), "c/BBS");
  EXPECT_EQ(error, 0);
  setenv("TOBRAX_DRIVE_D", "", 1);
  EXPECT_EQ(resolve("D:\\BBS", false, &error), "");
  EXPECT_EQ(error, host::kNoSuchFile);
  unsetenv("TOBRAX_DRIVE_D");
}

TEST_F(DosPathTest, PathsWithoutDriveStartAtRootOrCurrentDirectory) {
  std::string rooted = dir_.host("c/bbs/data/USERS.DAT");
  for (char& c : rooted) c = c == '/' ? '\\' : c;
  int error = -1;
  EXPECT_EQ(resolve(rooted.c_str(), false, &error), "c/BBS/Data/users.dat");
  EXPECT_EQ(error, 0);

  char saved[host::kHostPathSize];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir_.host("c").c_str()), 0);
  char out[host::kHostPathSize];
  EXPECT_EQ(
      host::resolve_dos_path("bbs\\data\\users.dat", false, out, sizeof out),
      0);
  EXPECT_STREQ(out, "BBS/Data/users.dat");
  EXPECT_EQ(host::resolve_dos_path(".", false, out, sizeof out), 0);
  EXPECT_STREQ(out, ".");
  EXPECT_EQ(host::resolve_dos_path("\\", false, out, sizeof out), 0);
  EXPECT_STREQ(out, "/");
  ASSERT_EQ(chdir(saved), 0);
}

TEST_F(DosPathTest, ResultMustFitWithItsTerminator) {
  const std::string full = dir_.host("c/BBS/Data/users.dat");
  char out[host::kHostPathSize];
  EXPECT_EQ(host::resolve_dos_path("C:\\BBS\\DATA\\USERS.DAT", false, out,
                                   full.size()),
            host::kNameTooLong);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(host::resolve_dos_path("C:\\BBS\\DATA\\USERS.DAT", false, out,
                                   full.size() + 1),
            0);
  EXPECT_EQ(full, out);
  // Too long already at the drive's own directory.
  EXPECT_EQ(host::resolve_dos_path("C:\\BBS", false, out, 4),
            host::kNameTooLong);
}

}  // namespace
