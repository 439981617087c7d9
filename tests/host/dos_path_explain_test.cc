// Explaining a DOS path: the drive mapping used, the names found only in
// another case, and the first name found neither way.
#include "host/dos_path_explain.h"
#include "host/drive_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::make_dir;
using test_support::write_bytes;

// Drive T: holds BBS/Data/USERS.DAT.
class DosPathExplainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dir(dir_.host("BBS/Data"));
    write_bytes(dir_.host("BBS/Data/USERS.DAT"), "u");
    // Both variables are cleared before the map is forgotten, so a Q: set in the environment or by
    // an earlier test can't reach the next lookup.
    unsetenv("TOBRAX_DRIVE_Q");
    unsetenv("TOBRAX_DOSBOX_CONF");
    host::drive_map_forget();
  }
  void TearDown() override {
    unsetenv("TOBRAX_DOSBOX_CONF");
    host::drive_map_forget();
  }
  // The 'T' is what maps the drive: SetUp sets no TOBRAX_DRIVE_T, yet the tests find this
  // directory through that variable.
  ScratchDir dir_{"tobrax-host", 'T'};
};

TEST_F(DosPathExplainTest, PathFoundAsSpelledNeedsNoCaseMatch) {
  const host::DosPathExplanation e = host::explain_dos_path("T:\\BBS\\Data\\USERS.DAT");
  EXPECT_EQ(e.error, 0);
  EXPECT_EQ(e.drive.letter, 'T');
  EXPECT_TRUE(e.drive.mapped);
  EXPECT_EQ(e.drive.source, "TOBRAX_DRIVE_T");
  EXPECT_EQ(e.drive.directory, dir_.path());
  EXPECT_EQ(e.resolved, dir_.host("BBS/Data/USERS.DAT"));
  EXPECT_EQ(e.spelled, e.resolved);
  EXPECT_TRUE(e.missing.empty());
  EXPECT_TRUE(e.case_matches.empty());
}

TEST_F(DosPathExplainTest, NamesFoundInAnotherCaseAreListed) {
  const host::DosPathExplanation e = host::explain_dos_path("t:\\bbs\\DATA\\users.dat");
  EXPECT_EQ(e.error, 0);
  EXPECT_EQ(e.resolved, dir_.host("BBS/Data/USERS.DAT"));
  // Below the drive directory the caller's case is kept and only the separators change; resolved
  // carries the names on disk.
  EXPECT_EQ(e.spelled, dir_.host("bbs/DATA/users.dat"));
  // One entry per name in path order, so 0 is bbs and 2 is users.dat; the lower-case drive letter
  // adds none. A wrong size must end the test, or the indexing below could run past the end.
  ASSERT_EQ(e.case_matches.size(), 3u);
  EXPECT_EQ(e.case_matches[0].spelled, "bbs");
  EXPECT_EQ(e.case_matches[0].found, "BBS");
  EXPECT_EQ(e.case_matches[2].spelled, "users.dat");
  EXPECT_EQ(e.case_matches[2].found, "USERS.DAT");
}

TEST_F(DosPathExplainTest, FirstMissingNameAndItsDirectory) {
  const host::DosPathExplanation e =
      host::explain_dos_path("T:\\bbs\\NODE9\\QORBBS.CNF");
  EXPECT_EQ(e.error, 2);
  EXPECT_TRUE(e.resolved.empty());
  // The walk stops at NODE9, so QORBBS.CNF is not reported although it is absent too. The
  // directory is given in its case on disk.
  EXPECT_EQ(e.missing, "NODE9");
  EXPECT_EQ(e.missing_in, dir_.host("BBS"));
  ASSERT_EQ(e.case_matches.size(), 1u);
  EXPECT_EQ(e.case_matches[0].found, "BBS");
}

TEST_F(DosPathExplainTest, UnmappedDriveIsReportedWithItsVariable) {
  const host::DosPathExplanation e = host::explain_dos_path("Q:\\BBS\\DATA\\USERS");
  EXPECT_EQ(e.error, 2);
  EXPECT_EQ(e.drive.letter, 'Q');
  EXPECT_FALSE(e.drive.mapped);
  EXPECT_EQ(e.drive.source, "TOBRAX_DRIVE_Q");
  EXPECT_NE(e.drive.problem.find("TOBRAX_DRIVE_Q is not set"), std::string::npos);
  // Without a drive directory there is no host path to spell and nowhere to look for a name, so
  // both stay empty.
  EXPECT_TRUE(e.spelled.empty());
  EXPECT_TRUE(e.missing.empty());
}

TEST_F(DosPathExplainTest, DriveMountedByTheDosboxConfigurationNamesItsLine) {
  write_bytes(dir_.host("dosbox.conf"),
              "[sdl]\nfullscreen=false\n[autoexec]\nmount q " + dir_.path() + "\n");
  setenv("TOBRAX_DOSBOX_CONF", dir_.host("dosbox.conf").c_str(), 1);
  // Must follow the setenv, so that the lookup below starts from this configuration.
  host::drive_map_forget();
  const host::DosPathExplanation e = host::explain_dos_path("Q:\\BBS\\Data\\USERS.DAT");
  EXPECT_EQ(e.error, 0);
  EXPECT_TRUE(e.drive.mapped);
  // Lines count from 1 over the whole file: [sdl], fullscreen, [autoexec], then the mount.
  EXPECT_EQ(e.drive.source, "line 4 of " + dir_.host("dosbox.conf"));
  EXPECT_EQ(e.resolved, dir_.host("BBS/Data/USERS.DAT"));
}

}  // namespace
