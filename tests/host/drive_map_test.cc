// The drive map from DOSBox configurations as DOSBox 0.74 and its forks
// write them, and from hostile ones: what each drive maps to, or why not.
#include "host/drive_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/dos_path.h"
#include "host/file_io.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using host::DriveProblem;
using host::DriveSource;

// A drive as the test expects it: mapped to folder (source configuration,
// from line), or unmapped with problem.
struct Drive {
  char letter;
  DriveProblem problem;
  std::string folder;  // "" unless mapped
  long line;
};

struct ConfCase {
  const char* name;
  std::string text;
  std::vector<Drive> drives;
};

void PrintTo(const ConfCase& c, std::ostream* os) { *os << c.name; }

// What a DOSBox 0.74 configuration holds before its [autoexec] section, as
// the program writes it on first start (shortened).
const std::string kDosbox074Head =
    "# This is the configurationfile for DOSBox 0.74-3. (Please use the latest version of DOSBox)\n"
    "# Lines starting with a # are commentlines and are ignored by DOSBox.\n"
    "# They are used to (briefly) document the effect of each option.\n"
    "\n"
    "[sdl]\n"
    "#       fullscreen: Start dosbox directly in fullscreen. (Press ALT-Enter to go back)\n"
    "fullscreen=false\n"
    "output=surface\n"
    "\n"
    "[dosbox]\n"
    "machine=svga_s3\n"
    "memsize=16\n"
    "\n"
    "[serial]\n"
    "serial1=modem listenport:23\n"
    "\n"
    "[autoexec]\n"
    "# Lines in this section will be run at startup.\n"
    "# You can put your MOUNT lines here.\n";

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const ConfCase kCases[] = {
    {"Dosbox074",
     kDosbox074Head + "mount c /srv/bbs\nc:\ncd \\BBS\ncall NODE1.BAT\n",
     {{'C', DriveProblem::none, "/srv/bbs", 20}, {'D', DriveProblem::none, "", 0}}},
    // DOSBox Staging: "name = value" settings, its own comment text.
    {"DosboxStaging",
     "[sdl]\n# fullscreen: Start directly in fullscreen.\nfullscreen = false\n\n"
     "[dosbox]\nmachine = svga_s3\n\n[autoexec]\n"
     "# Each line in this section is executed at startup as a DOS command.\n"
     "mount c ~/dos/bbs\nc:\n",
     {{'C', DriveProblem::none, "/home/sysop/dos/bbs", 10}}},
    // DOSBox-X: options of its own after the folder, its comment text.
    {"DosboxX",
     "[sdl]\nfullscreen = false\n[dosbox]\ntitle = BBS\n[autoexec]\n"
     "# Lines in this section will be run at startup.\n"
     "# You can put your MOUNT lines here.\n"
     "MOUNT C \"/srv/bbs\" -t dir -nocachedir -ro\nIMGMOUNT D /srv/cd.iso -t iso\n",
     {{'C', DriveProblem::none, "/srv/bbs", 8}, {'D', DriveProblem::image_mount, "", 9}}},
    // DOSBox on Windows writes Windows folders; a root keeps its slash.
    {"WindowsFoldersAndRoots",
     "[autoexec]\nmount c C:\\BBS\nmount d D:/\nmount e //\nmount f \\\\server\\bbs\n",
     {{'C', DriveProblem::none, "C:\\BBS", 2}, {'D', DriveProblem::none, "D:/", 3},
      {'E', DriveProblem::none, "/", 4}, {'F', DriveProblem::line_unparsable, "", 5}}},
    {"CrLfAndUpperCase",
     crlf("[SDL]\nfullscreen=true\n[AUTOEXEC]\nMOUNT C \"/srv/my bbs/\" -T DIR\nMount d /srv/d/\n"),
     {{'C', DriveProblem::none, "/srv/my bbs", 4}, {'D', DriveProblem::none, "/srv/d", 5}}},
    {"HomeAndOptions",
     "[autoexec]\n@mount e ~/bbs -freesize 1024 -label BBS\nmount f ~\n",
     {{'E', DriveProblem::none, "/home/sysop/bbs", 2}, {'F', DriveProblem::none, "/home/sysop", 3}}},
    {"LaterLinesWinAndUnmount",
     "[autoexec]\nmount c /a\nmount c /b\nmount d /d\nmount -u d\nmount g /g\nmount -u g\nmount g /g2\n",
     {{'C', DriveProblem::none, "/b", 3}, {'D', DriveProblem::unmounted, "", 5},
      {'G', DriveProblem::none, "/g2", 8}}},
    {"ImagesAndCdroms",
     "[autoexec]\nmount c /srv/bbs\nimgmount d /img/cd.iso -t iso\nmount e /media/cdrom -t cdrom\n"
     "imgmount c /img/hdd.img -t hdd\nmount f /o -t overlay\n",
     {{'C', DriveProblem::image_mount, "", 5}, {'D', DriveProblem::image_mount, "", 3},
      {'E', DriveProblem::cdrom_mount, "", 4}, {'F', DriveProblem::other_mount_type, "", 6}}},
    {"OtherSectionsIgnored",
     "[sdl]\nmount c /not/here\n[autoexec]\nmount d /d\n[dos]\nmount e /e\n"
     "# mount f /f\nrem mount g /g\n",
     {{'C', DriveProblem::none, "", 0}, {'D', DriveProblem::none, "/d", 4},
      {'E', DriveProblem::none, "", 0}, {'F', DriveProblem::none, "", 0},
      {'G', DriveProblem::none, "", 0}}},
    {"UnparsableLines",
     "[autoexec]\nmount c /c\nmount c relative/bbs\nmount d \"/d\nmount e\nmount h ~bob/bbs\n"
     "mount j /j -label\nmount k /k /k2\nmount zz /z\n",
     {{'C', DriveProblem::line_unparsable, "", 3}, {'D', DriveProblem::line_unparsable, "", 4},
      {'E', DriveProblem::line_unparsable, "", 5}, {'H', DriveProblem::line_unparsable, "", 6},
      {'J', DriveProblem::line_unparsable, "", 7}, {'K', DriveProblem::line_unparsable, "", 8},
      {'Z', DriveProblem::none, "", 0}}},
    {"LongLineAndBinaryBytes",
     "[autoexec]\nmount c /" + std::string(2000, 'x') + "\nmount d /d\x01\x02\n" +
         std::string(5000, '\xff') + "\n" + std::string("mount e /e\0x\n", 13) + "mount f /f",
     {{'C', DriveProblem::line_unparsable, "", 2}, {'D', DriveProblem::line_unparsable, "", 3},
      {'E', DriveProblem::line_unparsable, "", 5}, {'F', DriveProblem::none, "/f", 6}}},
};

class DriveMapTest : public testing::Test {
 protected:
  void SetUp() override {
    for (char c = 'A'; c <= 'Z'; ++c) {
      std::string variable = "TOBRAX_DRIVE_";
      variable += c;
      unsetenv(variable.c_str());
    }
    setenv("HOME", "/home/sysop", 1);
    host::drive_map_forget();
  }
  void TearDown() override {
    unsetenv("TOBRAX_DOSBOX_CONF");
    host::drive_map_forget();
  }
  void use_configuration(const std::string& text) {
    test_support::write_bytes(dir_.host("dosbox.conf"), text);
    setenv("TOBRAX_DOSBOX_CONF", dir_.host("dosbox.conf").c_str(), 1);
    host::drive_map_forget();
  }
  ScratchDir dir_{"tobrax-host", 'T'};  // its drive T is unset again by SetUp
};

class DriveMapCases : public DriveMapTest,
                      public testing::WithParamInterface<ConfCase> {};

TEST_P(DriveMapCases, MapAsDosboxMountsOrSayWhyNot) {
  const ConfCase& c = GetParam();
  unsetenv("TOBRAX_DRIVE_T");
  use_configuration(c.text);
  for (const Drive& d : c.drives) {
    SCOPED_TRACE(std::string("drive ") + d.letter);
    const host::DriveDescription seen = host::describe_drive(d.letter);
    EXPECT_EQ(seen.problem, d.problem);
    EXPECT_EQ(seen.folder, d.folder);
    EXPECT_EQ(seen.line, d.line);
    EXPECT_EQ(seen.source, d.folder.empty() ? DriveSource::none
                                            : DriveSource::configuration);
    const char* folder = host::drive_folder(static_cast<char>(d.letter | 0x20));
    EXPECT_EQ(folder == nullptr ? "" : std::string(folder), d.folder);
    char text[256];
    EXPECT_EQ(host::drive_problem_text(d.letter, text, sizeof text),
              d.problem != DriveProblem::none)
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, DriveMapCases, testing::ValuesIn(kCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// An enormous file, a directory, a FIFO and a missing file map nothing, and
// say why.
TEST_F(DriveMapTest, UnreadableConfigurationsMapNothing) {
  struct Unreadable {
    const char* what;
    std::string path;
  };
  test_support::write_bytes(dir_.host("huge.conf"),
                         "[autoexec]\nmount c /c\n" + std::string(2 << 20, '#'));
  test_support::make_dir(dir_.host("folder.conf"));
  ASSERT_EQ(mkfifo(dir_.host("fifo.conf").c_str(), 0600), 0);
  const Unreadable cases[] = {{"huge", dir_.host("huge.conf")},
                              {"folder", dir_.host("folder.conf")},
                              {"fifo", dir_.host("fifo.conf")},
                              {"missing", dir_.host("missing.conf")}};
  for (const Unreadable& u : cases) {
    SCOPED_TRACE(u.what);
    setenv("TOBRAX_DOSBOX_CONF", u.path.c_str(), 1);
    host::drive_map_forget();
    EXPECT_EQ(host::dosbox_conf_status().state, host::DosboxConfState::unreadable);
    EXPECT_EQ(host::drive_folder('C'), nullptr);
    EXPECT_EQ(host::describe_drive('C').problem, DriveProblem::configuration_unreadable);
    char text[256];
    EXPECT_TRUE(host::drive_problem_text('C', text, sizeof text));
    EXPECT_NE(std::string(text).find(u.path), std::string::npos) << text;
  }
}

TEST_F(DriveMapTest, LineOfMegabytesMakesTheFileTooLarge) {
  use_configuration("[autoexec]\nmount c /" + std::string(3 << 20, 'x') +
                    "\nmount d /d\n");
  EXPECT_EQ(host::dosbox_conf_status().state, host::DosboxConfState::unreadable);
  EXPECT_EQ(host::drive_folder('D'), nullptr);
}

// The variable wins for its drive; the other drives still come from the
// configuration, and paths resolve through either.
TEST_F(DriveMapTest, VariableWinsAndPathsResolveThroughTheMap) {
  test_support::make_dir(dir_.host("c"));
  test_support::make_dir(dir_.host("c/BBS"));
  test_support::write_bytes(dir_.host("c/BBS/QORBBS.CNF"), "x");
  use_configuration("[autoexec]\nmount c \"" + dir_.host("c") + "\"\nmount t /elsewhere\n");
  setenv("TOBRAX_DRIVE_T", dir_.path().c_str(), 1);
  char out[host::kHostPathSize];
  ASSERT_EQ(host::resolve_dos_path("C:\\bbs\\qorbbs.cnf", false, out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_.host("c/BBS/QORBBS.CNF"));
  EXPECT_EQ(host::describe_drive('T').source, DriveSource::variable);
  EXPECT_EQ(std::string(host::drive_folder('T')), dir_.path());
  EXPECT_EQ(host::resolve_dos_path("D:\\X", false, out, sizeof out), host::kNoSuchFile);
}

// Without TOBRAX_DOSBOX_CONF nothing is read and unmapped drives have no
// problem to tell.
TEST_F(DriveMapTest, NoConfigurationNoProblem) {
  unsetenv("TOBRAX_DOSBOX_CONF");
  EXPECT_EQ(host::dosbox_conf_status().state, host::DosboxConfState::not_set);
  EXPECT_EQ(host::drive_folder('C'), nullptr);
  char text[64];
  EXPECT_FALSE(host::drive_problem_text('C', text, sizeof text));
}

}  // namespace
