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

// In the texts and folders below "@/" stands for the test's scratch folder;
// every folder a case expects mapped exists there, "@/none" does not and
// "@/file" is a file.
const ConfCase kCases[] = {
    {"Dosbox074",
     kDosbox074Head + "mount c @/srv/bbs\nc:\ncd \\BBS\ncall NODE1.BAT\n",
     {{'C', DriveProblem::none, "@/srv/bbs", 20}, {'D', DriveProblem::none, "", 0}}},
    // DOSBox Staging: "name = value" settings, its own comment text.
    {"DosboxStaging",
     "[sdl]\n# fullscreen: Start directly in fullscreen.\nfullscreen = false\n\n"
     "[dosbox]\nmachine = svga_s3\n\n[autoexec]\n"
     "# Each line in this section is executed at startup as a DOS command.\n"
     "mount c ~/dos/bbs\nc:\n",
     {{'C', DriveProblem::none, "@/home/sysop/dos/bbs", 10}}},
    // DOSBox-X: options of its own after the folder, its comment text.
    {"DosboxX",
     "[sdl]\nfullscreen = false\n[dosbox]\ntitle = BBS\n[autoexec]\n"
     "# Lines in this section will be run at startup.\n"
     "# You can put your MOUNT lines here.\n"
     "MOUNT C \"@/srv/bbs\" -t dir -nocachedir -ro\nIMGMOUNT D /srv/cd.iso -t iso\n",
     {{'C', DriveProblem::none, "@/srv/bbs", 8}, {'D', DriveProblem::image_mount, "", 9}}},
    // DOSBox on Windows writes Windows folders, which a POSIX host lacks; a
    // root keeps its slash.
    {"WindowsFoldersAndRoots",
     "[autoexec]\nmount c C:\\BBS\nmount d D:/\nmount e //\nmount f \\\\server\\bbs\n",
     {{'C', DriveProblem::folder_missing, "", 2}, {'D', DriveProblem::folder_missing, "", 3},
      {'E', DriveProblem::none, "/", 4}, {'F', DriveProblem::line_unparsable, "", 5}}},
    {"CrLfAndUpperCase",
     crlf("[SDL]\nfullscreen=true\n[AUTOEXEC]\nMOUNT C \"@/srv/my bbs/\" -T DIR\nMount d @/srv/d/\n"),
     {{'C', DriveProblem::none, "@/srv/my bbs", 4}, {'D', DriveProblem::none, "@/srv/d", 5}}},
    {"HomeAndOptions",
     "[autoexec]\n@mount e ~/bbs -freesize 1024 -label BBS\nmount f ~\n",
     {{'E', DriveProblem::none, "@/home/sysop/bbs", 2}, {'F', DriveProblem::none, "@/home/sysop", 3}}},
    // DOSBox refuses to mount a mounted drive ("Drive C already mounted"):
    // the first mount holds until mount -u.
    {"FirstMountHoldsUntilUnmounted",
     "[autoexec]\nmount c @/a\nmount c @/b\nmount d @/d\nmount -u d\nmount g @/g\nmount -u g\n"
     "mount g @/g2\nmount h @/a\nimgmount h /h.img\nmount -u k\nmount k @/b\n",
     {{'C', DriveProblem::none, "@/a", 2}, {'D', DriveProblem::unmounted, "", 5},
      {'G', DriveProblem::none, "@/g2", 8}, {'H', DriveProblem::none, "@/a", 9},
      {'K', DriveProblem::none, "@/b", 12}}},
    {"RefusedFolders",
     "[autoexec]\nmount c @/none\nmount d @/file\nmount e @/file/\nmount c @/a\n"
     "mount f @/none\nmount f @/b\n",
     {{'C', DriveProblem::none, "@/a", 5}, {'D', DriveProblem::not_a_folder, "", 3},
      {'E', DriveProblem::not_a_folder, "", 4}, {'F', DriveProblem::none, "@/b", 7}}},
    // The mount program of DOSBox's drive Z: written with its path or its
    // extension; another program of that name is not it.
    {"CommandWithPathOrExtension",
     "[autoexec]\nz:\\mount c @/a\nmount.com d @/b\nZ:\\MOUNT.COM e @/d\nz:mount f @/g\n"
     "z:\\imgmount g /g.img\nc:\\mount h @/a\nmounts i @/a\n",
     {{'C', DriveProblem::none, "@/a", 2}, {'D', DriveProblem::none, "@/b", 3},
      {'E', DriveProblem::none, "@/d", 4}, {'F', DriveProblem::none, "@/g", 5},
      {'G', DriveProblem::image_mount, "", 6}, {'H', DriveProblem::none, "", 0},
      {'I', DriveProblem::none, "", 0}}},
    {"ImagesAndCdroms",
     "[autoexec]\nimgmount c /img/hdd.img -t hdd\nmount c @/srv/bbs\nimgmount d /img/cd.iso -t iso\n"
     "mount e @/a -t cdrom\nmount f @/a -t overlay\n",
     {{'C', DriveProblem::image_mount, "", 2}, {'D', DriveProblem::image_mount, "", 4},
      {'E', DriveProblem::cdrom_mount, "", 5}, {'F', DriveProblem::other_mount_type, "", 6}}},
    {"OtherSectionsIgnored",
     "[sdl]\nmount c @/a\n[autoexec]\nmount d @/d\n[dos]\nmount e @/a\n"
     "# mount f @/a\nrem mount g @/a\n",
     {{'C', DriveProblem::none, "", 0}, {'D', DriveProblem::none, "@/d", 4},
      {'E', DriveProblem::none, "", 0}, {'F', DriveProblem::none, "", 0},
      {'G', DriveProblem::none, "", 0}}},
    {"UnparsableLines",
     "[autoexec]\nmount c relative/bbs\nmount d \"/d\nmount e\nmount h ~bob/bbs\n"
     "mount j /j -label\nmount k /k /k2\nmount zz /z\n",
     {{'C', DriveProblem::line_unparsable, "", 2}, {'D', DriveProblem::line_unparsable, "", 3},
      {'E', DriveProblem::line_unparsable, "", 4}, {'H', DriveProblem::line_unparsable, "", 5},
      // DOSBox passes over the words after the folder: /k is mounted, or
      // refused as the folder it is.
      {'J', DriveProblem::line_unparsable, "", 6}, {'K', DriveProblem::folder_missing, "", 7},
      {'Z', DriveProblem::none, "", 0}}},
    // A tab inside a line stays in its word, as in DOSBox: no mount command,
    // no drive word; after "@" it goes.
    {"TabsInsideALine", "[autoexec]\nmount\tc @/a\nmount d\t@/d\n@\tmount e @/a\n",
     {{'C', DriveProblem::none, "", 0}, {'D', DriveProblem::none, "", 0},
      {'E', DriveProblem::none, "@/a", 4}}},
    {"LongLineAndBinaryBytes",
     "[autoexec]\nmount c /" + std::string(2000, 'x') + "\nmount d @/d\x01\x02\n" +
         std::string(5000, '\xff') + "\n" + std::string("mount e @/a\0x\n", 14) + "mount f @/b",
     {{'C', DriveProblem::line_unparsable, "", 2}, {'D', DriveProblem::line_unparsable, "", 3},
      {'E', DriveProblem::line_unparsable, "", 5}, {'F', DriveProblem::none, "@/b", 6}}},
};

// text with every "@/" replaced by root and its slash.
std::string rooted(const std::string& text, const std::string& root) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "@/") == 0) {
      out += root;
    } else {
      out += text[i];
    }
  }
  return out;
}

class DriveMapTest : public testing::Test {
 protected:
  void SetUp() override {
    for (char c = 'A'; c <= 'Z'; ++c) {
      std::string variable = "TOBRAX_DRIVE_";
      variable += c;
      unsetenv(variable.c_str());
    }
    setenv("HOME", dir_.host("home/sysop").c_str(), 1);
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
  const std::string root = dir_.path();
  for (const char* folder : {"srv", "srv/bbs", "srv/my bbs", "srv/d", "home", "home/sysop",
                             "home/sysop/dos", "home/sysop/dos/bbs", "home/sysop/bbs", "a",
                             "b", "d", "g", "g2"}) {
    test_support::make_dir(dir_.host(folder));
  }
  test_support::write_bytes(dir_.host("file"), "");
  use_configuration(rooted(c.text, root));
  for (const Drive& d : c.drives) {
    SCOPED_TRACE(std::string("drive ") + d.letter);
    const std::string expected = rooted(d.folder, root);
    const host::DriveDescription seen = host::describe_drive(d.letter);
    EXPECT_EQ(seen.problem, d.problem);
    EXPECT_EQ(seen.folder, expected);
    EXPECT_EQ(seen.line, d.line);
    EXPECT_EQ(seen.source, d.folder.empty() ? DriveSource::none
                                            : DriveSource::configuration);
    const char* folder = host::drive_folder(static_cast<char>(d.letter | 0x20));
    EXPECT_EQ(folder == nullptr ? "" : std::string(folder), expected);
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

// The variable wins for its drive over a mount of a folder that exists; the
// other drives still come from the configuration, and paths resolve through
// either.
TEST_F(DriveMapTest, VariableWinsAndPathsResolveThroughTheMap) {
  test_support::make_dir(dir_.host("c"));
  test_support::make_dir(dir_.host("c/BBS"));
  test_support::write_bytes(dir_.host("c/BBS/QORBBS.CNF"), "x");
  test_support::write_bytes(dir_.host("MARK"), "x");
  use_configuration("[autoexec]\nmount c \"" + dir_.host("c") + "\"\nmount t \"" +
                    dir_.host("c") + "\"\n");
  setenv("TOBRAX_DRIVE_T", dir_.path().c_str(), 1);
  char out[host::kHostPathSize];
  ASSERT_EQ(host::resolve_dos_path("C:\\bbs\\qorbbs.cnf", false, out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_.host("c/BBS/QORBBS.CNF"));
  EXPECT_EQ(host::describe_drive('T').source, DriveSource::variable);
  EXPECT_EQ(std::string(host::describe_drive('T').folder), dir_.path());
  EXPECT_EQ(std::string(host::drive_folder('T')), dir_.path());
  ASSERT_EQ(host::resolve_dos_path("T:\\MARK", false, out, sizeof out), 0);
  EXPECT_EQ(std::string(out), dir_.host("MARK"));
  EXPECT_EQ(host::resolve_dos_path("T:\\BBS\\QORBBS.CNF", false, out, sizeof out),
            host::kNoSuchFile);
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

// Several files, as several -conf options name them: their [autoexec]
// lines run file after file, a section ends with its file, and a drive the
// first file mounted stays; the refused line is told.
TEST_F(DriveMapTest, FilesRunInTheirOrder) {
  for (const char* folder : {"one", "two", "three"}) test_support::make_dir(dir_.host(folder));
  test_support::write_bytes(dir_.host("base.conf"),
                         "[autoexec]\nmount c \"" + dir_.host("one") + "\"\n");
  test_support::write_bytes(dir_.host("bbs.conf"),
                         "mount e \"" + dir_.host("one") + "\"\n[autoexec]\r\nmount d \"" +
                             dir_.host("two") + "\"\r\nmount c \"" + dir_.host("three") + "\"\r\n");
  const std::string list = dir_.host("base.conf") + "::" + dir_.host("bbs.conf");
  setenv("TOBRAX_DOSBOX_CONF", list.c_str(), 1);
  host::drive_map_forget();
  EXPECT_EQ(host::dosbox_conf_status().files, 2);
  const host::DriveDescription c = host::describe_drive('C');
  EXPECT_EQ(c.folder, dir_.host("one"));
  EXPECT_EQ(c.file, dir_.host("base.conf"));
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.refused_file, dir_.host("bbs.conf"));
  EXPECT_EQ(c.refused_line, 4);
  const host::DriveDescription d = host::describe_drive('D');
  EXPECT_EQ(d.folder, dir_.host("two"));
  EXPECT_EQ(d.file, dir_.host("bbs.conf"));
  EXPECT_EQ(d.line, 3);
  EXPECT_EQ(host::drive_folder('E'), nullptr);

  const std::string broken = list + ":" + dir_.host("missing.conf");
  setenv("TOBRAX_DOSBOX_CONF", broken.c_str(), 1);
  EXPECT_EQ(host::dosbox_conf_status().state, host::DosboxConfState::unreadable);
  EXPECT_EQ(host::drive_folder('C'), nullptr);
  char text[512];
  ASSERT_TRUE(host::drive_problem_text('C', text, sizeof text));
  EXPECT_NE(std::string(text).find("missing.conf"), std::string::npos) << text;
}

}  // namespace
