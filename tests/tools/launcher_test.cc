// tobrax-run, as the systemd services run it, under an unprivileged account:
// a sound node runs the program beside it with the node's settings and logs
// one journal line per run; root, a wrong instance name, settings file or
// DOSBox configuration is refused with a clear message and no file changed;
// --check finds each broken set-up; a failed run says why; a rewritten pair
// is published. And tobrax-inspect drives and --instance.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "tools/userset_builder.h"

#include "tests/support/emulator.h"
#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

// Settings that work: the bulletin, and the drives from the DOSBox
// configuration the fixture writes.
std::string sound(const NodeSite& site) {
  return "# node 1\nTOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DOSBOX_CONF='" +
         site.root() + "/dosbox.conf'\n";
}

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    site.write(site.root() + "/dosbox.conf",
               "[sdl]\r\nfullscreen=false\r\n[autoexec]\r\nmount c \"" + site.drive_c() +
                   "\"\r\nmount d /media/cdrom -t cdrom\r\nc:\r\n");
  }
  std::string settings_file() const { return site.etc() + "/" + instance() + ".conf"; }
  std::string instance() const { return instance_of(site.node_dir()); }
  void settings(const std::string& text) const { write_settings(settings_file(), text); }
  void write_settings(const std::string& file, const std::string& text) const {
    site.write(file, text);
    if (std::filesystem::exists(file)) std::filesystem::permissions(file, std::filesystem::perms(0644));
  }
  ToolRun run(const std::string& name, bool check = false) const {
    std::vector<std::string> args{"--config-dir", site.etc()};
    if (check) args.push_back("--check");
    args.push_back(name);
    return run_as_account(site.bin("tobrax-run"), args);
  }
  // A journal line names the node directory, as the sysop knows it.
  std::string line(const char* priority, const std::string& text) const {
    return std::string(priority) + "tobrax-run: " + site.node_dir() + ": " + text + "\n";
  }
  NodeSite site;
};

TEST_F(Launcher, RunsTheProgramWithTheNodesSettings) {
  settings(sound(site) + "TOBRAX_PROGRAM=\"TOBRAXS\"\n");
  const ToolRun checked = run(instance(), true);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("\ncommand: " + site.bin("TOBRAXS") + " " + site.node_dir() +
                             " 'C:\\BBS\\BLT10'\n"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("\nsound: a run has what it needs\n"), std::string::npos);
  EXPECT_NE(checked.out.find("\nlock: " + site.drive_c() + "/BBS/.BLT10.tobrax-lock made now, as "
                             "a run makes it; it stays, and DOS under DOSBox lists it as "
                             "BLT10~1.TOB\n"),
            std::string::npos)
      << checked.out;
  EXPECT_FALSE(std::filesystem::exists(site.drive_c() + "/BBS/BLT10"));

  const ToolRun ran = run(instance());
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ran.out, line("<6>", "\"JOHN SMITH\" listed in C:\\BBS\\BLT10 (42 calls)"));
  // The same bytes as the program run by hand on a copy of the node.
  NodeSite by_hand;
  const ToolRun direct = run_as_account(
      by_hand.bin("TOBRAXS"), {by_hand.node_dir(), "C:\\BBS\\BLT10"},
      {{"TOBRAX_DRIVE_C", by_hand.drive_c()}});
  ASSERT_EQ(direct.status, 0) << direct.out;
  for (const char* name : {"/BBS/BLT10", "/BBS/BLT10G"}) {
    EXPECT_EQ(site.read(site.drive_c() + name), by_hand.read(by_hand.drive_c() + name)) << name;
  }

  const ToolRun again = run(instance());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, line("<6>", "\"JOHN SMITH\" already heads C:\\BBS\\BLT10: nothing written"));
}

// A plain bulletin whose twin is no 8.3 name: DOS under DOSBox would see the
// twin only through an alias. --check warns and still finds the node sound.
TEST_F(Launcher, CheckWarnsOfATwinThatIsNoDosName) {
  // The twin's name adds a G. BLT10G fits in 8.3; BULLETN1G has nine characters, and BLT10.TXTG
  // has four after the dot.
  for (const char* bulletin : {"BLT10", "BULLETN1", "BLT10.TXT"}) {
    settings(std::string("TOBRAX_BULLETIN=C:\\BBS\\") + bulletin + "\nTOBRAX_DOSBOX_CONF='" +
             site.root() + "/dosbox.conf'\n");
    const ToolRun checked = run(instance(), true);
    EXPECT_EQ(checked.status, 0) << checked.out;
    const bool warned =
        checked.out.find(std::string("\nwarning: the twin C:\\BBS\\") + bulletin +
                         "G is not an 8.3 name") != std::string::npos;
    // Tests both ways: the warning must come for the last two names and must stay away for BLT10.
    EXPECT_EQ(warned, std::string(bulletin) != "BLT10") << checked.out;
  }
}

TEST_F(Launcher, TakesAHostPathBulletinAndTheLockWait) {
  const std::string bulletin = site.drive_c() + "/BBS/BLT10";
  // No DOSBox configuration this time: the drive's folder is named outright, and the bulletin is a
  // host path.
  settings("TOBRAX_BULLETIN=" + bulletin + "\nTOBRAX_DRIVE_C=" + site.drive_c() +
           "\nTOBRAX_LOCK_WAIT=0.5\n");
  const ToolRun r = run(instance());
  EXPECT_EQ(r.status, 0) << r.out;
  // The journal line shows the bulletin as the settings give it, here the host path.
  EXPECT_EQ(r.out, line("<6>", "\"JOHN SMITH\" listed in " + bulletin + " (42 calls)"));
  EXPECT_NE(site.read(bulletin + "G").find("JOHN SMITH"), std::string::npos);
}

// The settings name host paths as a shell would: "~" for the account's
// home, and a bulletin path of any length; a caller of one call is "1 call".
TEST_F(Launcher, TakesHomeFoldersLongPathsAndOneCall) {
  const std::string folder =
      "/BBS/a folder whose name alone is longer than some limits on paths/bulletins";
  std::filesystem::create_directories(site.drive_c() + folder);
  std::vector<tools::User> users(1);
  users[0].first = "JOHN";
  users[0].last = "SMITH";
  users[0].calls = 1;
  users[0].from = "Springfield, IL";
  site.user_set("BBS/DATA/USERS", users);
  give_to_account(site.drive_c());
  const std::string home_relative = "~/C" + folder + "/BLT10";
  ASSERT_GT(home_relative.size(), 80u);
  settings("TOBRAX_BULLETIN=" + home_relative + "\nTOBRAX_DOSBOX_CONF=~/dosbox.conf\n");
  const std::map<std::string, std::string> env{{"HOME", site.root()}};
  const std::vector<std::string> args{"--config-dir", site.etc(), instance()};
  const ToolRun checked =
      run_as_account(site.bin("tobrax-run"), {"--config-dir", site.etc(), "--check", instance()}, env);
  EXPECT_EQ(checked.status, 0) << checked.out;
  const std::string bulletin = site.drive_c() + folder + "/BLT10";
  const ToolRun r = run_as_account(site.bin("tobrax-run"), args, env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, line("<6>", "\"JOHN SMITH\" listed in " + bulletin + " (1 call)"));
  EXPECT_NE(site.read(bulletin + "G").find("JOHN SMITH"), std::string::npos);
}

TEST_F(Launcher, RefusesToRunAsRoot) {
  if (!tests_run_as_root()) GTEST_SKIP() << "needs root";
  settings(sound(site));
  for (bool check : {false, true}) {
    std::vector<std::string> args{"--config-dir", site.etc()};
    if (check) args.push_back("--check");
    args.push_back(instance());
    const auto before = site.snapshot();
    const ToolRun r = run_tool(site.bin("tobrax-run"), args);
    EXPECT_EQ(r.status, 77) << r.out;
    EXPECT_EQ(r.out.rfind(line("<3>", "refusing to run as root").substr(0, 40), 0), 0u) << r.out;
    // The hint quoted for the shell (the instance's backslashes) and for
    // systemd (a folder with blanks).
    EXPECT_NE(r.out.find("systemctl edit 'tobrax@" + instance() +
                         ".service', and add [Service] User=ACCOUNT Group=GROUP "
                         "ReadWritePaths=\"BULLETIN-FOLDER\" \"DATA-DIRECTORY\")"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(site.snapshot(), before);
  }
}

struct BadCase {
  const char* name;
  std::function<std::string(const NodeSite&)> instance;  // null: the node's
  std::function<std::string(const NodeSite&)> settings;  // null: none written
  // The statuses follow sysexits.h: 64 for a wrong command line, 66 for missing input, 77 for lack
  // of permission, 78 for wrong configuration.
  int status;
  const char* message;
  // Done to the site after the settings are written (null: nothing).
  std::function<void(const NodeSite&, const std::string& settings_file)> after = nullptr;
  bool needs_root = false;
};

// Without this, GoogleTest would print the parameter as raw bytes in its messages.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

void chmod_path(const std::string& path, int mode) {
  // mode is given in octal, as for chmod; the permissions are replaced and not added to.
  std::filesystem::permissions(path, std::filesystem::perms(mode));
}

// Joins the fixture's site and helpers to a table case as parameter.
class LauncherRefuses : public Launcher, public testing::WithParamInterface<BadCase> {};

const BadCase kBadCases[] = {
    {"SlashInInstance", [](const NodeSite&) { return std::string("srv/bbs"); }, sound, 64,
     "is not a node directory escaped with systemd-escape --path"},
    {"EscapedSlash", [](const NodeSite&) { return std::string("srv\\x2fbbs"); }, sound, 64,
     "escapes a NUL, a slash or a backslash"},
    {"DotDot", [](const NodeSite&) { return std::string("srv-..-etc"); }, sound, 64,
     "\"..\""},
    {"NoSettingsFile", nullptr, nullptr, 78, "No such file or directory"},
    {"UnknownName", nullptr,
     [](const NodeSite& s) { return sound(s) + "TOBRAX_BULLETIN_TWO=x\n"; }, 78,
     "line 4: unknown name \"TOBRAX_BULLETIN_TWO\""},
    {"NotNameValue", nullptr, [](const NodeSite& s) { return sound(s) + "rm -rf /\n"; }, 78,
     "line 4: not NAME=VALUE"},
    {"GivenTwice", nullptr,
     [](const NodeSite& s) { return sound(s) + "TOBRAX_BULLETIN=C:\\X\n"; }, 78,
     "TOBRAX_BULLETIN given twice"},
    {"UnclosedQuote", nullptr, [](const NodeSite&) {
       return std::string("TOBRAX_BULLETIN='C:\\BBS\\BLT10\n"); }, 78,
     "a quote is not closed"},
    {"NoBulletin", nullptr,
     [](const NodeSite&) { return std::string("TOBRAX_PROGRAM=TOBRAXM\n"); }, 78,
     "TOBRAX_BULLETIN is not given"},
    {"RelativeBulletin", nullptr,
     [](const NodeSite& s) {
       return "TOBRAX_BULLETIN=BLT10\nTOBRAX_DRIVE_C=" + s.root() + "/C\n";
     },
     78, "must be a full DOS path"},
    {"BulletinOnCdrom", nullptr,
     [](const NodeSite& s) {
       return "TOBRAX_BULLETIN=D:\\BLT10\nTOBRAX_DOSBOX_CONF=" +
              s.root() + "/dosbox.conf\n";
     },
     78, "mounted as a CD-ROM"},
    {"BulletinFolderMissing", nullptr,
     [](const NodeSite& s) {
       return "TOBRAX_BULLETIN=C:\\NOWHERE\\BLT10\nTOBRAX_DRIVE_C=" +
              s.root() + "/C\n";
     },
     78, "its folder does not exist"},
    {"DosboxConfMissing", nullptr,
     [](const NodeSite&) {
       return std::string("TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DOSBOX_CONF=/no/such.conf\n");
     },
     78, "NODE1.conf: TOBRAX_DOSBOX_CONF /no/such.conf: No such file or directory"},
    {"BulletinDriveNotMounted", nullptr,
     [](const NodeSite& s) { return "TOBRAX_BULLETIN=Q:\\BLT10\nTOBRAX_DOSBOX_CONF=" + s.root() +
                                    "/dosbox.conf\n"; },
     78, "drive Q: is not mapped (TOBRAX_DOSBOX_CONF "},
    {"HomeOfNoAccount", nullptr,
     [](const NodeSite&) {
       return std::string("TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DOSBOX_CONF=~no-such-acct/d.conf\n");
     },
     78, ".conf line 2: TOBRAX_DOSBOX_CONF ~no-such-acct/d.conf: ~no-such-acct: no such account"},
    {"UnknownProgram", nullptr,
     [](const NodeSite& s) { return sound(s) + "TOBRAX_PROGRAM=/bin/sh\n"; }, 78,
     "TOBRAX_PROGRAM must be TOBRAXM or TOBRAXS"},
    {"NodeWithoutQormenu",
     [](const NodeSite& s) {
       return instance_of(s.root() + "/C/BBS");
     },
     sound, 66, "holds no QORBBS.CNF"},
    // The settings decide what runs: read only when no one else can write them.
    {"SettingsGroupWritable", nullptr, sound, 77, "is writable by its group (mode 0664",
     [](const NodeSite&, const std::string& f) { chmod_path(f, 0664); }},
    {"SettingsWorldWritable", nullptr, sound, 77, "is writable by everyone",
     [](const NodeSite&, const std::string& f) { chmod_path(f, 0646); }},
    {"SettingsFolderWritable", nullptr, sound, 77, "the folder",
     [](const NodeSite& s, const std::string&) { chmod_path(s.etc(), 0777); }},
    {"SettingsOfAnotherAccount", nullptr, sound, 77, "is owned by uid 1, neither root nor",
     [](const NodeSite&, const std::string& f) { ASSERT_EQ(lchown(f.c_str(), 1, 1), 0); },
     true},
    {"SettingsALink", nullptr, sound, 77, "a symbolic link",
     [](const NodeSite&, const std::string& f) {
       std::filesystem::rename(f, f + ".real");
       std::filesystem::create_symlink(f + ".real", f);
     }},
};

// A run refuses with its status in one journal line; --check gives the same
// finding as a problem: line among its own and ends with 1, but for a usage
// error (64), which stays as it is.
TEST_P(LauncherRefuses, WithAClearMessageAndNoFileChanged) {
  const BadCase& c = GetParam();
  if (c.needs_root && !tests_run_as_root()) GTEST_SKIP() << "needs root to give a file away";
  const std::string name = c.instance ? c.instance(site) : instance();
  const std::string file = site.etc() + "/" + name + ".conf";
  if (c.settings) write_settings(file, c.settings(site));
  if (c.after) c.after(site, file);
  const auto before = site.snapshot();
  const ToolRun r = run(name);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("<3>tobrax-run: ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  EXPECT_EQ(site.snapshot(), before);

  const ToolRun checked = run(name, true);
  if (c.status == 64) {
    EXPECT_EQ(checked.status, 64) << checked.out;
    EXPECT_EQ(checked.out, r.out);
  } else {
    EXPECT_EQ(checked.status, 1) << checked.out;
    EXPECT_EQ(checked.out.rfind("settings: " + file + "\n", 0), 0u) << checked.out;
    const size_t problem = checked.out.find("\nproblem: ");
    ASSERT_NE(problem, std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find(c.message, problem), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("\ncommand: "), std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find("<3>"), std::string::npos) << checked.out;
  }
  EXPECT_EQ(site.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherRefuses, testing::ValuesIn(kBadCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A node record that another account could have planted: the launcher's
// check reads it only as a regular file, without waiting, and shows its
// text with control bytes escaped.
struct HostileNodeCase {
  // arrange changes only the node's records. The settings stay sound, so the check gets as far as
  // reading the node.
  const char* name;
  std::function<void(const NodeSite&)> arrange;
  const char* says;  // the problem, as the check's output names it
};

// Names the case in GoogleTest's messages, where its functions would print as bytes.
void PrintTo(const HostileNodeCase& c, std::ostream* os) { *os << c.name; }

// Reuses the fixture's node and settings; the cases replace parts of the node directory.
class LauncherReadsHostileNodes : public Launcher,
                                  public testing::WithParamInterface<HostileNodeCase> {};

// In the first case's expected text the backslash after "Q:" belongs to the path and the one after
// it begins the escape \x1b; the bell at the end comes out as \x07.
const HostileNodeCase kHostileNodeCases[] = {
    {"ControlBytesInTheDataDirectory",
     [](const NodeSite& s) {
       // The bytes would clear a terminal's screen and set its title if they were printed raw.
       // Drive Q is mapped nowhere, which brings the directory into a message. write_node_configs
       // returns an empty string on success.
       ASSERT_EQ(tools::write_node_configs(s.node_dir(), "USERS", "Q:\\\x1b[2J\x1b]0;x\a", "JOHN"),
                 "");
     },
     "lock data file Q:\\\\x1b[2J\\x1b]0;x\\x07\\DUMMYLOK.DAT: drive Q: is not mapped"},
    {"FifoAsTheBbsRecord",
     [](const NodeSite& s) {
       // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
       // plain open would hang the check.
       std::filesystem::remove(s.node_dir() + "/QORBBS.CNF");
       ASSERT_EQ(::mkfifo((s.node_dir() + "/QORBBS.CNF").c_str(), 0600), 0);
     },
     "stops at reading QORBBS.CNF: the open failed with error 13 (access denied)"},
};

TEST_P(LauncherReadsHostileNodes, WithoutWaitingAndWithControlBytesEscaped) {
  const HostileNodeCase& c = GetParam();
  c.arrange(site);
  // Written after arrange; the order does not matter, as the two touch different folders.
  settings(sound(site));
  const ToolRun r = run(instance(), true);
  // 1 is the status of a check that ran to its end and found a problem.
  EXPECT_EQ(r.status, 1) << r.out;
  // No raw escape byte may reach the output, wherever the text is shown.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherReadsHostileNodes, testing::ValuesIn(kHostileNodeCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------
// Broken set-ups: what --check says, and the journal line of a run.

// Holds the pair's lock the way a run does, until it goes. The lock file is
// the folder owner's, as a run would have made it; a run refuses a lock file
// of anyone else.
class HeldLock {
 public:
  // flock needs no write access, so read only is enough. O_CLOEXEC matters: a tool started by the
  // test would otherwise inherit the descriptor, and its copy would keep the lock alive after this
  // object is gone.
  explicit HeldLock(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644)) {
    struct stat folder{};
    // The folder is the part of path before the last slash, so path must contain one.
    const std::string dir = path.substr(0, path.rfind('/'));
    // The steps run left to right and stop at the first failure. The owner is set before the lock
    // is taken, and any failure throws, so a test cannot go on without the lock it counts on.
    if (fd_ < 0 || ::stat(dir.c_str(), &folder) != 0 ||
        ::fchown(fd_, folder.st_uid, folder.st_gid) != 0 || flock(fd_, LOCK_EX) != 0) {
      throw std::runtime_error("cannot lock " + path);
    }
  }
  // This is the one descriptor of the open file, so closing it also releases the lock.
  ~HeldLock() { close(fd_); }
  // A copy would close the same descriptor a second time.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// One broken set-up with two expectations: what --check prints, and how a real run ends. The two
// can differ: a caller who is not found is a problem for --check, yet the run lists him and ends
// with 0 and a warning.
struct BrokenCase {
  const char* name;
  // Breaks the site; may leave a lock held in *lock.
  std::function<void(const NodeSite&, std::unique_ptr<HeldLock>* lock)> breaks;
  // Filled in by filled() when the test runs, since the site's path is not known when the table is
  // built.
  std::string check_says;  // in --check's output ({site} for the site's root)
  int run_status;
  const char* priority;
  std::string run_says;  // in the journal line
};

// Prints the case by its name in GoogleTest's messages.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// The lock lies beside the bulletin, hidden by a dot and named after it, so it fits only the
// settings whose bulletin is C:\BBS\BLT10.
std::string lock_path(const NodeSite& s) { return s.drive_c() + "/BBS/.BLT10.tobrax-lock"; }

// Rewrites the node's records for another caller or data directory, then hands them to the
// account, because the test itself may have written them as root.
void new_caller(const NodeSite& s, const std::string& data_dir, const std::string& caller) {
  ASSERT_EQ(tools::write_node_configs(s.node_dir(), "USERS", data_dir, caller), "");
  give_to_account(s.node_dir());
}

const BrokenCase kBrokenCases[] = {
    {"DataDirectoryMissing",
     [](const NodeSite& s, auto*) {
       // Renamed and not deleted, so the node's record still names DATA while no folder of that
       // name is left.
       std::filesystem::rename(s.drive_c() + "/BBS/DATA", s.drive_c() + "/BBS/GONE");
     },
     "\"DATA\" is not in {site}/C/BBS", 1, "<3>",
     "TOBRAXM failed with status 1, \"Could Not Open ISAM Files! Error 0, File 0\": at "},
    {"UnmappedDrive", [](const NodeSite& s, auto*) { new_caller(s, "D:\\BBS\\DATA", "JOHN SMITH"); },
     "user data file D:\\BBS\\DATA\\USERS.DAT: drive D: is not mapped: mounted as a CD-ROM", 1,
     "<3>", "lock data file D:\\BBS\\DATA\\DUMMYLOK.DAT: drive D: is not mapped: mounted as a CD-ROM"},
    {"NodeRecordUnreadable",
     [](const NodeSite& s, auto*) { chmod_path(s.node_dir() + "/QORBBS.CNF", 0); },
     "stops at reading QORBBS.CNF: the open failed with error 13 (access denied)", 13, "<3>",
     "TOBRAXM failed with status 13, \"Unable to Open QORBBS.CNF\": at reading QORBBS.CNF: "
     "the open failed with error 13 (access denied)"},
    {"UserFileNotWritable",
     [](const NodeSite& s, auto*) { chmod_path(s.drive_c() + "/BBS/DATA/USERS.DAT", 0444); },
     "C:\\BBS\\DATA\\USERS.DAT ({site}/C/BBS/DATA/USERS.DAT) cannot be opened for reading "
     "and writing: DOS error 13 (access denied",
     1, "<3>", "cannot be opened for reading and writing: DOS error 13"},
    {"UserFileUnreadable",
     [](const NodeSite& s, auto*) { chmod_path(s.drive_c() + "/BBS/DATA/USERS.DAT", 0); },
     "error 12 on file 1: the user data file C:\\BBS\\DATA\\USERS.DAT "
     "({site}/C/BBS/DATA/USERS.DAT) cannot be opened: Permission denied (DOS error 13); give "
     "the account",
     1, "<3>",
     "\"Could Not Open ISAM Files! Error 12, File 1\": at opening the user file set: error 12 on "
     "file 1: the user data file C:\\BBS\\DATA\\USERS.DAT ({site}/C/BBS/DATA/USERS.DAT) cannot be "
     "opened: Permission denied"},
    {"BulletinFolderNotWritable",
     [](const NodeSite& s, auto*) { chmod_path(s.drive_c() + "/BBS", 0555); },
     "no new file can be made beside {site}/C/BBS/BLT10: Permission denied", 255, "<3>",
     "TOBRAXM failed with status 255, \"Error Opening Out File!\": no new file can be made "
     "beside {site}/C/BBS/BLT10: Permission denied"},
    {"LockHeld",
     [](const NodeSite& s, std::unique_ptr<HeldLock>* lock) {
       *lock = std::make_unique<HeldLock>(lock_path(s));
     },
     "the pair's lock {site}/C/BBS/.BLT10.tobrax-lock is held by process {pid}", 255, "<3>",
     "\"Error Opening Out File!\": the pair's lock {site}/C/BBS/.BLT10.tobrax-lock is held by "
     "process {pid}"},
    {"CallerNotFound",
     [](const NodeSite& s, auto*) { new_caller(s, "C:\\BBS\\DATA", "JON\x1bSMITH"); },
     "the node's last caller \"JON\\x1bSMITH\" is not found: no key in user_index", 0, "<4>",
     "\"JON\\x1bSMITH\" listed in C:\\BBS\\BLT10 with an empty From and 0 calls: no key in "
     "user_index equals the name key"},
};

std::string filled(std::string text, const NodeSite& s) {
  // {pid} is this test's own process, because it is the one that holds the lock in the LockHeld
  // case.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{site}", s.root()},
                                   {"{pid}", std::to_string(getpid())}}) {
    // Replaces until no key is left, so it ends only because neither value contains its own key.
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

// Adds the broken set-ups as parameters to the fixture's site and helpers.
class LauncherBroken : public Launcher, public testing::WithParamInterface<BrokenCase> {};

TEST_P(LauncherBroken, CheckNamesTheProblemAndTheRunSaysWhyInOneLine) {
  const BrokenCase& c = GetParam();
  // One try for the lock, so that a held lock fails the run at once.
  settings(sound(site) + "TOBRAX_LOCK_WAIT=0\n");
  std::unique_ptr<HeldLock> lock;
  c.breaks(site, &lock);
  const ToolRun checked = run(instance(), true);
  EXPECT_EQ(checked.status, 1) << checked.out;
  EXPECT_NE(checked.out.find("problem: "), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find(filled(c.check_says, site)), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("\ncommand: "), std::string::npos) << checked.out;

  const ToolRun ran = run(instance());
  EXPECT_EQ(ran.status, c.run_status) << ran.out;
  EXPECT_EQ(ran.out.rfind(std::string(c.priority) + "tobrax-run: " + site.node_dir() + ": ", 0), 0u)
      << ran.out;
  EXPECT_NE(ran.out.find(filled(c.run_says, site)), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find('\n'), ran.out.size() - 1) << ran.out;
  EXPECT_EQ(ran.out.find('\a'), std::string::npos);
  chmod_path(site.drive_c() + "/BBS", 0755);
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherBroken, testing::ValuesIn(kBrokenCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Any account in the BBS's group may hold the lock, and names its own
// process: the name reaches the terminal and the journal escaped.
TEST_F(Launcher, TheLockHoldersNameIsShownEscaped) {
  settings(sound(site) + "TOBRAX_LOCK_WAIT=0\n");
  char own_name[17] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, own_name), 0);
  ASSERT_EQ(prctl(PR_SET_NAME, "held\x1b[2J\rx"), 0);
  ToolRun checked;
  ToolRun ran;
  {
    HeldLock lock(lock_path(site));
    checked = run(instance(), true);
    ran = run(instance());
  }
  ASSERT_EQ(prctl(PR_SET_NAME, own_name), 0);
  for (const ToolRun* r : {&checked, &ran}) {
    EXPECT_NE(r->out.find("(held\\x1b[2J\\x0dx)"), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find_first_of("\x1b\r"), std::string::npos) << r->out;
  }
}

// The reviewer's way to root: the node directory replaced by a link to a
// root-owned folder holding the BBS account's own records, the bulletins
// links to root's files. The run is the account's, so root's files stay.
TEST_F(Launcher, ANodeLinkedIntoRootsFilesWritesNothingThere) {
  if (!tests_run_as_root()) GTEST_SKIP() << "needs root-owned files";
  settings(sound(site));
  const std::string root_owned = site.root() + "/root-owned";
  std::filesystem::create_directory(root_owned);
  const std::string victim = root_owned + "/.bashrc";
  site.write(victim, "root's own\n");
  const std::string pwned = site.root() + "/pwned";
  ASSERT_EQ(tools::write_node_configs(root_owned, "USERS", "C:\\BBS\\DATA",
                                      "$(id>" + pwned + ")"),
            "");
  std::filesystem::remove_all(site.node_dir());
  std::filesystem::create_directory_symlink(root_owned, site.node_dir());
  std::filesystem::create_symlink(victim, site.drive_c() + "/BBS/BLT10");
  std::filesystem::create_symlink(victim + "G", site.drive_c() + "/BBS/BLT10G");
  give_to_account(site.drive_c());
  const ToolRun r = run(instance());
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_EQ(r.out.rfind("<3>tobrax-run: " + site.node_dir() + ": TOBRAXM failed with status 255", 0), 0u)
      << r.out;
  EXPECT_EQ(site.read(victim), "root's own\n");
  EXPECT_FALSE(std::filesystem::exists(victim + "G"));
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

// ---------------------------------------------------------------------------
// Publishing: the stand-in tobrax-html, beside tobrax-run or on PATH, copies
// its input. PATH is a folder of the test's own, so that a tobrax-html
// installed on the machine is never found.

enum class Where { kBeside, kOnPath, kNowhere };

struct PublishCase {
  const char* name;
  Where where;       // where the stand-in is; kNowhere: none anywhere
  const char* tool;  // the stand-in's script
  const char* warning;
};

// Prints the case's name where GoogleTest shows the parameter.
void PrintTo(const PublishCase& c, std::ostream* os) { *os << c.name; }

class LauncherPublishes : public Launcher, public testing::WithParamInterface<PublishCase> {};

const char kCopyingTool[] =
    "#!/bin/sh\nif [ \"$1\" = --json ]; then cp \"$2\" \"$3\"; else cp \"$1\" \"$2\"; fi\n";

const PublishCase kPublishCases[] = {
    {"Published", Where::kBeside, kCopyingTool, nullptr},
    {"PublishedFromPath", Where::kOnPath, kCopyingTool, nullptr},
    {"ToolFails", Where::kBeside, "#!/bin/sh\nprintf 'bad\\033[0m\\r\\n' >&2\nexit 3\n",
     "not published: {bin}/tobrax-html ended with status 3: bad\\x1b[0m"},
    {"NoTool", Where::kNowhere, nullptr,
     "not published: cannot run tobrax-html: No such file or directory (put tobrax-html beside "
     "tobrax-run)"},
};

TEST_P(LauncherPublishes, OnlyAReplacedPairAndAFailureIsAWarning) {
  const PublishCase& c = GetParam();
  if (c.tool == nullptr && !test_support::kSpawnReportsExecFailure) {
    GTEST_SKIP() << "the emulator cannot tell a tool that does not start";
  }
  const std::string www = site.root() + "/www";
  std::filesystem::create_directory(www);
  give_to_account(www);
  settings(sound(site) + "TOBRAX_HTML=" + www + "/last.html\nTOBRAX_JSON=" + www + "/last.json\n");
  // The test's PATH: cp for the stand-in, and the stand-in when it is there.
  const std::string path = site.root() + "/path";
  std::filesystem::create_directory(path);
  std::filesystem::create_symlink("/bin/cp", path + "/cp");
  if (c.where != Where::kNowhere) {
    const std::string tool = c.where == Where::kBeside ? site.bin("tobrax-html")
                                                       : path + "/tobrax-html";
    site.write(tool, c.tool);
    chmod_path(tool, 0755);
  }
  const std::map<std::string, std::string> env{{"PATH", path}};
  const std::vector<std::string> args{"--config-dir", site.etc(), instance()};
  const ToolRun r = run_as_account(site.bin("tobrax-run"), args, env);
  EXPECT_EQ(r.status, 0) << r.out;
  // One line: the listing, then how the publishing went.
  std::string expected = "\"JOHN SMITH\" listed in C:\\BBS\\BLT10 (42 calls)";
  if (c.warning != nullptr) {
    std::string warning = c.warning;
    if (const size_t at = warning.find("{bin}"); at != std::string::npos) {
      warning.replace(at, 5, site.root() + "/bin");
    }
    for (const char* setting : {"TOBRAX_HTML ", "TOBRAX_JSON "}) {
      const std::string file = www + (setting[7] == 'H' ? "/last.html" : "/last.json");
      expected += "; " + (setting + file + " " + warning);
    }
  } else {
    expected += ", published to " + www + "/last.html and " + www + "/last.json";
  }
  EXPECT_EQ(r.out, line(c.warning == nullptr ? "<6>" : "<4>", expected));
  if (c.warning == nullptr) {
    EXPECT_EQ(site.read(www + "/last.html"), site.read(site.drive_c() + "/BBS/BLT10G"));
    EXPECT_EQ(site.read(www + "/last.json"), site.read(site.drive_c() + "/BBS/BLT10"));
    std::filesystem::remove(www + "/last.html");
    std::filesystem::remove(www + "/last.json");
    // The caller already heads the pair: nothing is published.
    const ToolRun again = run_as_account(site.bin("tobrax-run"), args, env);
    EXPECT_EQ(again.out, line("<6>", "\"JOHN SMITH\" already heads C:\\BBS\\BLT10: nothing written"));
    EXPECT_FALSE(std::filesystem::exists(www + "/last.html"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherPublishes, testing::ValuesIn(kPublishCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --check finds what would keep a rewritten pair from being published: a
// folder the account cannot write, no tool beside tobrax-run or on PATH.
TEST_F(Launcher, CheckFindsPublishingThatWouldFail) {
  const std::string www = site.root() + "/www";
  std::filesystem::create_directory(www);
  give_to_account(www);
  chmod_path(www, 0555);
  settings(sound(site) + "TOBRAX_HTML=" + www + "/last.html\n");
  const std::map<std::string, std::string> env{{"PATH", site.root() + "/no-tools"}};
  const std::vector<std::string> args{"--config-dir", site.etc(), "--check", instance()};
  const ToolRun r = run_as_account(site.bin("tobrax-run"), args, env);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("\nproblem: TOBRAX_HTML is set, but tobrax-html is neither in " +
                       site.root() + "/bin nor on PATH: No such file or directory"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nproblem: TOBRAX_HTML " + www + "/last.html: no new file can be made in " +
                       www + ": Permission denied"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n2 problems found\n"), std::string::npos) << r.out;

  chmod_path(www, 0755);
  site.write(site.bin("tobrax-html"), "#!/bin/sh\nexit 0\n");
  chmod_path(site.bin("tobrax-html"), 0755);
  const ToolRun sound_now = run_as_account(site.bin("tobrax-run"), args, env);
  EXPECT_EQ(sound_now.status, 0) << sound_now.out;
}

// A system unit's drop-ins, read as systemd reads ReadWritePaths=: every
// folder a run writes covered, and no entry that systemd ignores.
struct DropInCase {
  const char* name;
  bool template_wide;     // in tobrax@.service.d rather than the instance's
  std::string text;       // {c} for drive C's folder
  std::vector<std::string> problems;  // none: sound
};

void PrintTo(const DropInCase& c, std::ostream* os) { *os << c.name; }

class LauncherReadsDropIns : public Launcher, public testing::WithParamInterface<DropInCase> {};

const DropInCase kDropInCases[] = {
    {"Covered", false, "[Service]\nUser=bbs\nReadWritePaths=\"{c}/BBS\" {c}/BBS/DATA\n", {}},
    {"PrefixesQuotesAndContinuedLine", false,
     "# node 1\n[Service]\nUser=bbs\nReadWritePaths=-\"{c}/B\"BS \\\n  +{c}/BBS/DATA/ %h/bbs\n",
     {}},
    {"TemplateWide", true, "[Service]\nUser=bbs\nReadWritePaths={c}\n", {}},
    {"UnquotedBlank", false,
     "[Service]\nReadWritePaths={c}/BBS/DATA /srv/my bbs/BBS Files\nUser=bbs\n",
     {"override.conf line 2: bbs/BBS: ReadWritePaths= path is not absolute, systemd ignores it",
      "override.conf line 2: Files: ReadWritePaths= path is not absolute",
      "the bulletin folder {c}/BBS is in no ReadWritePaths= entry of "}},
    {"ClearedByAnEmptyValue", false,
     "[Service]\nUser=bbs\nReadWritePaths={c}/BBS\nReadWritePaths=\nReadWritePaths={c}/BBS/DATA/\n",
     {"the bulletin folder {c}/BBS is in no ReadWritePaths= entry"}},
    {"NoUser", false, "[Service]\nReadWritePaths={c}\n",
     {"gives User=: the system unit runs as root and refuses to run (systemctl edit "}},
    {"NoDropIn", false, "", {"service.d holds no drop-in: No such file or directory; the system "
                             "unit runs as root"}},
    {"OutsideService", false, "[Unit]\nReadWritePaths={c}\n[Service]\nUser=bbs\n",
     {"the bulletin folder {c}/BBS is in no ReadWritePaths= entry",
      "(add ReadWritePaths=\"{c}/BBS/DATA\" under [Service]: systemctl edit "}},
};

TEST_P(LauncherReadsDropIns, AsSystemdReadsThem) {
  const DropInCase& c = GetParam();
  auto filled_c = [&](std::string text) {
    for (size_t at; (at = text.find("{c}")) != std::string::npos;) {
      text.replace(at, 3, site.drive_c());
    }
    return text;
  };
  const std::string units = site.root() + "/units";
  const std::string folder =
      units + (c.template_wide ? "/tobrax@.service.d" : "/tobrax@" + instance() + ".service.d");
  std::filesystem::create_directories(folder);
  if (!c.text.empty()) site.write(folder + "/override.conf", filled_c(c.text));
  // A FIFO among the drop-ins is passed over, never waited on.
  ASSERT_EQ(::mkfifo((folder + "/waits.conf").c_str(), 0600), 0);
  settings(sound(site));
  const ToolRun r = run_as_account(site.bin("tobrax-run"),
                                   {"--config-dir", site.etc(), "--check", instance()},
                                   {{"TOBRAX_UNIT_DROPINS", units}});
  EXPECT_EQ(r.status, c.problems.empty() ? 0 : 1) << r.out;
  for (const std::string& problem : c.problems) {
    EXPECT_NE(r.out.find(filled_c(problem)), std::string::npos) << r.out;
  }
  const size_t n = c.problems.size();
  EXPECT_NE(r.out.find(n == 0 ? std::string("\nsound: ")
                              : "\n" + std::to_string(n) + (n == 1 ? " problem" : " problems") +
                                    " found\n"),
            std::string::npos)
      << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherReadsDropIns, testing::ValuesIn(kDropInCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The real tobrax-html beside tobrax-run: the published page and JSON are
// the bytes the tool makes of the new pair.
TEST_F(Launcher, PublishesThroughTheRealTool) {
  const std::string www = site.root() + "/www";
  std::filesystem::create_directory(www);
  give_to_account(www);
  std::filesystem::copy_file(TOBRAX_HTML_PATH, site.bin("tobrax-html"));
  settings(sound(site) + "TOBRAX_HTML=" + www + "/last.html\nTOBRAX_JSON=" + www + "/last.json\n");
  const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}};
  const ToolRun r = run_as_account(site.bin("tobrax-run"),
                                   {"--config-dir", site.etc(), instance()}, env);
  EXPECT_EQ(r.out, line("<6>", "\"JOHN SMITH\" listed in C:\\BBS\\BLT10 (42 calls), published to " +
                                   www + "/last.html and " + www + "/last.json"));
  const ToolRun page = run_tool(TOBRAX_HTML_PATH, {site.drive_c() + "/BBS/BLT10G"});
  const ToolRun json = run_tool(TOBRAX_HTML_PATH, {"--json", site.drive_c() + "/BBS/BLT10"});
  ASSERT_EQ(page.status, 0) << page.out;
  ASSERT_EQ(json.status, 0) << json.out;
  EXPECT_NE(page.out.find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_EQ(site.read(www + "/last.html"), page.out);
  EXPECT_EQ(site.read(www + "/last.json"), json.out);
}

// ---------------------------------------------------------------------------
// tobrax-inspect --instance: the instance's drive map and program, and "~"
// from the account's password entry when HOME is unset.

TEST_F(Launcher, InspectorReadsTheInstance) {
  const std::string conf = site.root() + "/home-dosbox.conf";
  site.write(conf, "[autoexec]\nmount c \"" + site.drive_c() + "\"\nmount e ~/bbs\n");
  settings("TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_PROGRAM=TOBRAXS\nTOBRAX_DOSBOX_CONF=" + conf +
           "\n");
  // Both inspector commands take the same instance options, with the command's name added after
  // them.
  const std::vector<std::string> instance_args{"--instance", instance(), "--config-dir",
                                               site.etc()};
  std::vector<std::string> lookup = instance_args;
  lookup.push_back("lookup");
  const ToolRun found = run_as_account(TOBRAX_INSPECT_PATH, lookup);
  EXPECT_EQ(found.status, 0) << found.out;
  // The heading shows that the program was taken from the instance's settings, which name TOBRAXS.
  EXPECT_NE(found.out.find("What TOBRAXS does for the last caller of node " + site.node_dir()),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("From \"Springfield, IL\", Total Calls 42"), std::string::npos);

  std::vector<std::string> drives = instance_args;
  drives.push_back("drives");
  // Has to be the uid that the tool runs under: kToolUid when the tests are root, otherwise the
  // tester's own. The home directory is looked up for that account.
  const passwd* account = getpwuid(tests_run_as_root() ? kToolUid : getuid());
  ASSERT_NE(account, nullptr);
  const ToolRun mapped = run_as_account(TOBRAX_INSPECT_PATH, drives, {{"HOME*", ""}});
  // "~" is the account's home: drive E is that folder, or refused as DOSBox
  // refuses a folder that is not there (nobody's home is /nonexistent).
  const std::string home_bbs = std::string(account->pw_dir) + "/bbs";
  // The result depends on the machine, so the test looks at the folder first and expects the
  // matching line; the status is left unchecked for the same reason.
  const bool home_exists = std::filesystem::is_directory(home_bbs);
  EXPECT_NE(mapped.out.find(home_exists ? "E:  " + home_bbs + " "
                                        : "no such folder, " + conf + " line 3: " + home_bbs),
            std::string::npos)
      << mapped.out;

  // The inspector applies the launcher's rule about who may write the settings, but ends with 2
  // where the launcher ends with 77.
  chmod_path(settings_file(), 0666);
  const ToolRun refused = run_as_account(TOBRAX_INSPECT_PATH, drives);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("is writable by everyone"), std::string::npos) << refused.out;
}

// ---------------------------------------------------------------------------
// tobrax-inspect drives.

TEST(InspectDrives, ShowsEachDrivesFolderOrWhyItIsUnmapped) {
  NodeSite site;
  const std::string conf = site.root() + "/dosbox.conf";
  const std::string more = site.root() + "/more.conf";
  const std::string c = site.drive_c();  // exists
  // Four lines here and three in the second file make the 7 lines the output reports. "[Autoexec]"
  // also tests that the section's name is taken in any case. The folder "bbs" is relative, so its
  // place would depend on where DOSBox was started.
  site.write(conf, "[Autoexec]\nmount c " + c + "\nmount d /cd -t cdrom\nmount e bbs\n");
  // The second mount of C names a folder that exists, so it is refused only because the first file
  // has already mounted that drive.
  site.write(more, "[autoexec]\nmount c " + site.etc() + "\nmount f " + c + "/none\n");
  // The two files are joined by a colon and read in that order. Drive H comes from its own
  // variable and from neither file.
  const ToolRun r = run_tool(TOBRAX_INSPECT_PATH, {"drives"},
                             {{"TOBRAX_DOSBOX_CONF", conf + ":" + more},
                              {"TOBRAX_DRIVE_H", "/srv/h"}});
  // 1 although C and H have folders, because D, E and F do not.
  EXPECT_EQ(r.status, 1);
  char mapped[128];
  // The folder is padded to 40 characters, as in the tool's columns; the site's path changes from
  // run to run, so this line cannot be written out like the one for H.
  std::snprintf(mapped, sizeof mapped, "C:  %-40s configuration line 2 of ", c.c_str());
  EXPECT_EQ(r.out,
            "DOSBox configuration: " + conf + ":" + more + " (7 lines)\n" + mapped + conf +
                "\n"
                "    line 2 of " + more + " refused by DOSBox: drive C already mounted\n"
                "D:  unmapped: mounted as a CD-ROM, " + conf + " line 3: cdrom\n"
                "E:  unmapped: mount line not understood, " + conf +
                " line 4: relative folder (DOSBox takes it from where it was started)\n"
                "F:  unmapped: DOSBox refuses the mount: no such folder, " + more +
                " line 3: " + c + "/none\n"
                "H:  /srv/h                                   TOBRAX_DRIVE_H\n");
  // A configuration that is named but does not exist must be reported as unreadable, not taken as
  // an empty one.
  const ToolRun json = run_tool(TOBRAX_INSPECT_PATH, {"drives", "--json"},
                                {{"TOBRAX_DOSBOX_CONF", conf + ".missing"}});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"state\": \"unreadable\""), std::string::npos) << json.out;
  // With no configuration and no drive variable given, there is nothing unmapped to report, and
  // the status is 0.
  EXPECT_EQ(run_tool(TOBRAX_INSPECT_PATH, {"drives"}).status, 0);
}

}  // namespace
}  // namespace tools_test
