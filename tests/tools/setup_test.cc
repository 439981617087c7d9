// tobrax-setup on a BBS of eight nodes in folders whose names have blanks,
// reached through DOSBox's aliases, with a systemctl stand-in on PATH that
// logs each command and keeps which path units are enabled: the plan, the
// files byte for byte, the checks run as the account, idempotence, a new
// node, a file it did not write, --dry-run, --remove, and what it passes
// over (a FIFO, links, a folder the account cannot read, a node too deep).
// As root it sets up system units below --root for the account nobody;
// user units are set up as the account itself.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/userset_builder.h"

#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 8;
const char* const kCallers[kNodes] = {"JOHN SMITH", "ANNA BELL", "CARL DOE",  "DORA FOX",
                                      "EMIL GRAY",  "FAYE HILL", "GUS IVES",  "HEDY JONES"};

// Logs "systemctl ARGS" to $0's folder's log; is-enabled answers from the
// units enable and disable have marked.
constexpr const char* kSystemctl = R"(#!/bin/sh
here=$(dirname "$0")
echo "systemctl $*" >>"$here/log"
unit=
for a; do unit=$a; done
case " $* " in
  *" is-enabled "*) if [ -e "$here/enabled/$unit" ]; then echo enabled; exit 0; fi
                    echo disabled; exit 1 ;;
  *" enable "*) : >"$here/enabled/$unit" ;;
  *" disable "*) rm -f "$here/enabled/$unit" ;;
esac
exit 0
)";

class SetupSite : public NodeSite {
 public:
  SetupSite() {
    std::vector<tools::User> users(kNodes);
    for (int i = 0; i < kNodes; ++i) {
      users[i].first = kCallers[i];
      users[i].first.resize(users[i].first.find(' '));
      users[i].last = std::string(kCallers[i]).substr(users[i].first.size() + 1);
      users[i].calls = 20 + i;
      users[i].from = "Town " + std::to_string(i + 1);
    }
    make_folder("BBS SYSTEM/DATA");
    user_set("BBS SYSTEM/DATA/USERS", users);
    lock_set("BBS SYSTEM/DATA");
    fs::remove_all(host("BBS"));  // the fixture's own node goes
    for (int i = 0; i < kNodes; ++i) add_node(i + 1, kCallers[i]);
    write(conf(), "[autoexec]\r\nmount c \"" + drive_c() + "\"\r\nc:\r\n");
    for (const char* built : {TOBRAX_SETUP_PATH, TOBRAX_WATCH_PATH}) {
      fs::copy_file(built, bin(fs::path(built).filename().string()));
    }
    fs::create_directories(fake() + "/enabled");
    write(fake() + "/systemctl", kSystemctl);
    fs::permissions(fake() + "/systemctl", fs::perms(0755));
    fs::create_directories(root() + "/home/config");
    fs::create_directories(root() + "/home/config2");
    give_to_account(fake());
    give_to_account(root() + "/home");
    give_to_account(drive_c());
  }
  void add_node(int n, const std::string& caller) const {
    const std::string name = "BBS SYSTEM/NODE " + std::to_string(n);
    make_folder(name);
    node_configs(name, "USERS", "C:\\BBSSYS~1\\DATA", caller);
  }
  std::string node(int n) const { return host("BBS SYSTEM/NODE " + std::to_string(n)); }
  std::string instance(int n) const { return instance_of(node(n)); }
  std::string conf() const { return root() + "/dosbox.conf"; }
  std::string fake() const { return root() + "/fake"; }
  std::string target() const { return root() + "/target"; }  // --root
  std::string log() const { return read(fake() + "/log"); }
  void clear_log() const { write(fake() + "/log", ""); }
  std::string settings_file(int n) const {
    return target() + "/etc/tobrax/" + instance(n) + ".conf";
  }
  std::string drop_in(int n) const {
    return target() + "/etc/systemd/system/tobrax@" + instance(n) +
           ".service.d/tobrax-setup.conf";
  }
  // The files below the --root folder (or another), with their bytes.
  std::map<std::string, std::string> written(const std::string& below = "") const {
    const std::string folder = below.empty() ? target() : below;
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file()) files[e.path().string()] = read(e.path().string());
    }
    return files;
  }
};

class Setup : public testing::Test {
 protected:
  // tobrax-setup for system units below the target folder, as root when
  // the tests are root (for the account nobody), else as the test's user.
  ToolRun system(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--system", "--account", account(), "--root", site.target(),
                                  "--bulletin", "C:\\BBSSYS~1\\BLT10", "--dosbox-conf",
                                  site.conf()};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(site.bin("tobrax-setup"), args, path());
  }
  ToolRun remove(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--remove", "--system", "--root", site.target()};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(site.bin("tobrax-setup"), args, path());
  }
  std::map<std::string, std::string> path() const {
    return {{"PATH", site.fake() + ":" + std::string(getenv("PATH"))}};
  }
  static std::string group() {
    return getgrgid(getpwnam(account().c_str())->pw_gid)->gr_name;
  }
  static std::string account() {
    return tests_run_as_root() ? "nobody" : std::string(getpwuid(geteuid())->pw_name);
  }
  std::string settings_text(int n) const {
    return "# Written by tobrax-setup for the node C:\\BBSSYS~1\\NODE" + std::to_string(n) +
           "~1 (tobrax-setup --remove removes it).\nTOBRAX_BULLETIN=C:\\BBSSYS~1\\BLT10\n"
           "TOBRAX_DOSBOX_CONF=" + site.conf() + "\nTOBRAX_PROGRAM=TOBRAXM\n";
  }
  SetupSite site;
};

TEST_F(Setup, SetsUpEveryNodeOnceAndRemovesWhatItWrote) {
  const ToolRun first = system();
  ASSERT_EQ(first.status, 0) << first.out;
  // The plan: one row a node, its DOS path through the aliases.
  for (int n = 1; n <= kNodes; ++n) {
    const std::string row = "C:\\BBSSYS~1\\NODE" + std::to_string(n) + "~1";
    const size_t at = first.out.find("\n" + row + " ");
    ASSERT_NE(at, std::string::npos) << row << "\n" << first.out;
    const std::string line = first.out.substr(at + 1, first.out.find('\n', at + 1) - at - 1);
    for (const std::string& cell :
         {site.node(n), site.instance(n), std::string("C:\\BBSSYS~1\\DATA"),
          std::string("TOBRAXM"), "\"" + std::string(kCallers[n - 1]) + "\" found",
          std::string("settings new, drop-in new")}) {
      EXPECT_NE(line.find(cell), std::string::npos) << cell << "\n" << line;
    }
    EXPECT_NE(first.out.find("\ncheck " + site.instance(n) +
                             (tests_run_as_root() ? " as nobody" : "") + ": sound\n"),
              std::string::npos)
        << first.out;
  }
  EXPECT_NE(first.out.find("\n8 nodes set up\n"), std::string::npos) << first.out;
  // The files, byte for byte: a settings file and a drop-in a node.
  const std::string bulletin_folder = site.host("BBS SYSTEM");
  std::map<std::string, std::string> expected;
  for (int n = 1; n <= kNodes; ++n) {
    expected[site.settings_file(n)] = settings_text(n);
    expected[site.drop_in(n)] = settings_text(n).substr(0, settings_text(n).find('\n') + 1) +
                                "[Service]\nUser=" + account() + "\nGroup=" +
                                group() +
                                "\nReadWritePaths=\"" + bulletin_folder + "\" \"" +
                                site.host("BBS SYSTEM/DATA") + "\"\n";
  }
  EXPECT_EQ(site.written(), expected);
  std::string commands;
  for (int n = 1; n <= kNodes; ++n) {
    commands += "systemctl --root=" + site.target() + " is-enabled tobrax@" + site.instance(n) +
                ".path\n";
  }
  for (int n = 1; n <= kNodes; ++n) {
    commands += "systemctl --root=" + site.target() + " enable tobrax@" + site.instance(n) +
                ".path\n";
  }
  EXPECT_EQ(site.log(), commands);

  // Again: nothing to change, nothing written, nothing enabled.
  site.clear_log();
  const ToolRun again = system();
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("\nnothing to change\n"), std::string::npos) << again.out;
  EXPECT_EQ(site.written(), expected);
  EXPECT_EQ(site.log().find(" enable "), std::string::npos) << site.log();

  // A new node: only its files and its unit.
  site.add_node(9, "ANNA BELL");
  give_to_account(site.node(9));
  site.clear_log();
  const ToolRun added = system();
  EXPECT_EQ(added.status, 0) << added.out;
  EXPECT_NE(added.out.find("\n1 node set up\n"), std::string::npos) << added.out;
  EXPECT_NE(added.out.find("wrote " + site.settings_file(9) + "\n"), std::string::npos);
  EXPECT_EQ(added.out.find("wrote " + site.settings_file(1)), std::string::npos);
  EXPECT_NE(site.log().find(" enable tobrax@" + site.instance(9) + ".path\n"), std::string::npos);
  EXPECT_EQ(site.log().find(" enable tobrax@" + site.instance(1) + ".path"), std::string::npos);

  // --remove: exactly what it wrote, a file of the sysop's own kept.
  const std::string own = site.target() + "/etc/tobrax/other.conf";  // the sysop's
  site.write(own, "TOBRAX_BULLETIN=C:\\X\n");
  site.clear_log();
  const ToolRun removed = remove();
  EXPECT_EQ(removed.status, 0) << removed.out;
  std::map<std::string, std::string> left{{own, "TOBRAX_BULLETIN=C:\\X\n"}};
  EXPECT_EQ(site.written(), left);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_NE(site.log().find("systemctl --root=" + site.target() + " disable tobrax@" +
                              site.instance(n) + ".path\n"),
              std::string::npos)
        << site.log();
    EXPECT_FALSE(fs::exists(fs::path(site.drop_in(n)).parent_path()));
  }
  EXPECT_EQ(remove().out, "nothing to remove\n");
}

// systemd itself reads a drop-in's ReadWritePaths= as the folders meant,
// blanks and all (systemd-analyze verify, its unit dump at debug level).
TEST_F(Setup, SystemdReadsTheDropInsFolders) {
  if (!fs::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
  const ToolRun r = system();
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string units = site.root() + "/units";
  fs::create_directories(units);
  const std::string unit = units + "/tobrax@" + site.instance(2) + ".service";
  std::string text = site.read(TOBRAX_SYSTEM_SERVICE);
  const size_t exec = text.find("\nExecStart=");
  ASSERT_NE(exec, std::string::npos);
  text.replace(exec + 1, text.find('\n', exec + 1) - exec - 1, "ExecStart=/bin/true");
  site.write(unit, text);
  fs::create_directories(unit + ".d");
  fs::copy_file(site.drop_in(2), unit + ".d/tobrax-setup.conf");
  const ToolRun verified = run_tool("/usr/bin/systemd-analyze", {"verify", "--man=no", unit},
                                    {{"SYSTEMD_LOG_LEVEL", "debug"}});
  EXPECT_EQ(verified.status, 0) << verified.out;
  EXPECT_NE(verified.out.find("ReadWritePaths: " + site.host("BBS SYSTEM") + " " +
                              site.host("BBS SYSTEM/DATA") + "\n"),
            std::string::npos)
      << verified.out;
}

// --dry-run prints every file and command and changes nothing; a file it
// did not write is named, with why, and left as it is.
TEST_F(Setup, DryRunChangesNothingAndAForeignFileIsKept) {
  const std::string foreign = site.settings_file(3);
  fs::create_directories(fs::path(foreign).parent_path());
  site.write(foreign, "TOBRAX_BULLETIN=C:\\MINE\n");
  const auto before = site.written();
  const auto drive_before = site.written(site.drive_c());
  const ToolRun dry = system({"--dry-run"});
  EXPECT_EQ(dry.status, 1) << dry.out;
  EXPECT_EQ(site.written(), before);
  EXPECT_EQ(site.written(site.drive_c()), drive_before);
  EXPECT_EQ(site.log().find(" enable "), std::string::npos);
  EXPECT_NE(dry.out.find("refused: " + foreign + ": tobrax-setup did not write it"),
            std::string::npos)
      << dry.out;
  for (int n = 1; n <= kNodes; ++n) {
    if (n == 3) {
      EXPECT_EQ(dry.out.find("would write " + site.drop_in(n)), std::string::npos);
      continue;
    }
    EXPECT_NE(dry.out.find("would write " + site.settings_file(n) + ":\n    # Written by"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("would write " + site.drop_in(n) + ":\n"), std::string::npos);
    EXPECT_NE(dry.out.find(" --check --config-dir " + site.target() + "/etc/tobrax '" +
                           site.instance(n) + "'\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("would run: systemctl --root=" + site.target() + " enable 'tobrax@" +
                           site.instance(n) + ".path'\n"),
              std::string::npos)
        << dry.out;
  }
  EXPECT_NE(dry.out.find("\ndry run: nothing changed\n"), std::string::npos);
  const ToolRun real = system();
  EXPECT_EQ(real.status, 1) << real.out;
  EXPECT_EQ(site.read(foreign), "TOBRAX_BULLETIN=C:\\MINE\n");
  EXPECT_NE(real.out.find("\n7 nodes set up, 1 problem (above)\n"), std::string::npos)
      << real.out;
}

// What the search passes over, and says so: a FIFO named QORMENU.CNF
// (never opened), links to folders in and out of the drive (never
// followed), a node below the depth bound, and, as root, a folder only root
// may read (the search reads as the account).
TEST_F(Setup, PassesOverFifosLinksAndWhatTheAccountCannotRead) {
  site.make_folder("BBS SYSTEM/ODD");
  site.node_configs("BBS SYSTEM/ODD", "USERS", "C:\\BBSSYS~1\\DATA", "ANNA BELL");
  fs::remove(site.host("BBS SYSTEM/ODD/QORMENU.CNF"));
  ASSERT_EQ(mkfifo(site.host("BBS SYSTEM/ODD/QORMENU.CNF").c_str(), 0666), 0);
  fs::create_directory_symlink("/etc", site.host("BBS SYSTEM/OUT"));
  fs::create_directory_symlink(site.node(1), site.host("BBS SYSTEM/AGAIN"));
  const std::string deep = "BBS SYSTEM/A/B/C/D/E/NODE";
  site.make_folder(deep);
  site.node_configs(deep, "USERS", "C:\\BBSSYS~1\\DATA", "ANNA BELL");
  if (tests_run_as_root()) {
    site.make_folder("BBS SYSTEM/SECRET");
    site.node_configs("BBS SYSTEM/SECRET", "USERS", "C:\\BBSSYS~1\\DATA", "ANNA BELL");
  }
  give_to_account(site.drive_c());
  if (tests_run_as_root()) {
    ASSERT_EQ(chown(site.host("BBS SYSTEM/SECRET").c_str(), 0, 0), 0);
    fs::permissions(site.host("BBS SYSTEM/SECRET"), fs::perms(0700));
  }
  const ToolRun r = system({"--dry-run"});
  EXPECT_EQ(r.status, 0) << r.out;
  for (const std::string& note :
       {"note: C:\\BBSSYS~1\\ODD (" + site.host("BBS SYSTEM/ODD") +
            "): its QORMENU.CNF is neither a regular file nor a folder (a FIFO, a device or a "
            "socket): not taken as a node\n",
        "note: C:\\BBSSYS~1\\OUT (" + site.host("BBS SYSTEM/OUT") +
            "): a link to a folder, not followed\n",
        "note: C:\\BBSSYS~1\\AGAIN (" + site.host("BBS SYSTEM/AGAIN") +
            "): a link to a folder, not followed\n",
        std::string("note: drive C: 1 folder(s) more than 6 below its root not searched (the "
                    "search goes 6 folders deep)\n")}) {
    EXPECT_NE(r.out.find(note), std::string::npos) << note << r.out;
  }
  if (tests_run_as_root()) {
    EXPECT_NE(r.out.find("note: " + site.host("BBS SYSTEM/SECRET") +
                         " cannot be read as this account: not searched\n"),
              std::string::npos)
        << r.out;
  }
  // The eight nodes and no other.
  const std::string settings = "would write " + site.target() + "/etc/tobrax/";
  size_t planned = 0;
  for (size_t at = r.out.find(settings); at != std::string::npos;
       at = r.out.find(settings, at + 1)) {
    ++planned;
  }
  EXPECT_EQ(planned, static_cast<size_t>(kNodes)) << r.out;
  for (const std::string& passed : {std::string("BBS SYSTEM/ODD"), std::string("BBS SYSTEM/SECRET"),
                                    deep}) {
    EXPECT_EQ(r.out.find(settings + instance_of(site.host(passed))), std::string::npos) << passed;
  }
  EXPECT_NE(r.out.find("\ndry run: nothing changed\n"), std::string::npos) << r.out;
}

// The bound on the folders the search opens, met on a second drive after
// the first drive's nodes were found: said, and the nodes still set up.
TEST_F(Setup, SaysWhereTheFolderBoundCutsTheSearch) {
  const std::string many = site.root() + "/D";
  fs::create_directory(many);
  for (int i = 0; i < 20000; ++i) fs::create_directory(many + "/F" + std::to_string(i));
  give_to_account(many);
  site.write(site.conf(), "[autoexec]\r\nmount c \"" + site.drive_c() + "\"\r\nmount d \"" + many +
                              "\"\r\nc:\r\n");
  const ToolRun r = system({"--dry-run"});
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
  EXPECT_NE(r.out.find("note: the search stopped at 20000 folders: drive D: "), std::string::npos)
      << r.out.substr(0, 4000);
  EXPECT_NE(r.out.find(" folder(s) not searched (name fewer drives or set up the rest by hand)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("would write " + site.settings_file(8) + ":\n"), std::string::npos);
}

// User units, set up by the sysop's own account: settings in its
// XDG_CONFIG_HOME, no drop-ins, systemctl --user; with --no-units the
// settings alone, for tobrax-watch. As root --user is refused.
TEST_F(Setup, UserUnitsAsTheSysop) {
  const std::string config = site.root() + "/home/config";
  const std::map<std::string, std::string> env{
      {"PATH", path().at("PATH")}, {"XDG_CONFIG_HOME", config}, {"HOME", site.root() + "/home"}};
  const std::vector<std::string> args{"--user", "--bulletin", "C:\\BBSSYS~1\\BLT10",
                                      "--dosbox-conf", site.conf()};
  if (tests_run_as_root()) {
    const ToolRun refused = run_tool(site.bin("tobrax-setup"), args, env);
    EXPECT_EQ(refused.status, 77) << refused.out;
  }
  const ToolRun r = run_as_account(site.bin("tobrax-setup"), args, env);
  EXPECT_EQ(r.status, 0) << r.out;
  for (int n = 1; n <= kNodes; ++n) {
    EXPECT_EQ(site.read(config + "/tobrax/" + site.instance(n) + ".conf"), settings_text(n));
    EXPECT_NE(site.log().find("systemctl --user enable --now tobrax@" + site.instance(n) +
                              ".path\n"),
              std::string::npos)
        << site.log();
  }
  EXPECT_EQ(site.log().find("daemon-reload"), std::string::npos);
  const ToolRun again = run_as_account(site.bin("tobrax-setup"), args, env);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("\nnothing to change\n"), std::string::npos) << again.out;
  // For tobrax-watch: the same settings, and no systemctl at all.
  const std::map<std::string, std::string> elsewhere{
      {"PATH", path().at("PATH")},
      {"XDG_CONFIG_HOME", config + "2"},
      {"HOME", site.root() + "/home"}};
  site.clear_log();
  std::vector<std::string> no_units = args;
  no_units.insert(no_units.begin() + 1, "--no-units");
  const ToolRun watcher = run_as_account(site.bin("tobrax-setup"), no_units, elsewhere);
  EXPECT_EQ(watcher.status, 0) << watcher.out;
  EXPECT_EQ(site.log(), "");
  for (int n = 1; n <= kNodes; ++n) {
    EXPECT_EQ(site.read(config + "2/tobrax/" + site.instance(n) + ".conf"), settings_text(n));
  }
}

}  // namespace
}  // namespace tools_test
