// A call's end written by real DOSBox, through the DOS path tobrax-setup
// found: a BBS in folders whose names have blanks, its settings written by
// tobrax-setup --user --no-units as the account, tobrax-watch running as the
// account; DOSBox copies a new QORMENU.CNF over node 2's, spelled as the
// plan's DOS path, and the watcher runs node 2 at DOSBox's close: its caller
// is listed, in the bytes the program run by hand writes. DOSBox's COPY
// opens the file it copies to and closes it untouched before it truncates
// and writes it: that first close runs nothing (a run then would read the
// old caller, or a file half written).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/run_limited.h"
#include "tests/tools/node_site.h"
#include "tools/userset_builder.h"

namespace {

namespace fs = std::filesystem;
using tools_test::NodeSite;
using tools_test::ToolRun;

constexpr auto kBound = std::chrono::seconds(60);

class Bbs : public NodeSite {
 public:
  Bbs() {
    std::vector<tools::User> users(3);
    const char* names[3][2] = {{"JOHN", "SMITH"}, {"ANNA", "BELL"}, {"CARL", "DOE"}};
    for (int i = 0; i < 3; ++i) {
      users[i].first = names[i][0];
      users[i].last = names[i][1];
      users[i].calls = 30 + i;
      users[i].from = "Town " + std::to_string(i);
    }
    make_folder("BBS SYSTEM/DATA");
    user_set("BBS SYSTEM/DATA/USERS", users);
    lock_set("BBS SYSTEM/DATA");
    fs::remove_all(host("BBS"));
    for (int n = 1; n <= 2; ++n) {
      make_folder("BBS SYSTEM/NODE " + std::to_string(n));
      node_configs("BBS SYSTEM/NODE " + std::to_string(n), "USERS", "C:\\BBSSYS~1\\DATA",
                   "JOHN SMITH");
    }
    tools::Bytes menu;
    EXPECT_EQ(tools::encode_menu_config("ANNA BELL", menu), "");
    write(host("BBS SYSTEM/NEWMENU.CNF"), std::string(menu.begin(), menu.end()));
    write(conf(), "[autoexec]\r\nmount c \"" + drive_c() + "\"\r\nc:\r\n");
    for (const char* built : {TOBRAX_SETUP_PATH, TOBRAX_WATCH_PATH}) {
      fs::copy_file(built, bin(fs::path(built).filename().string()));
    }
    fs::create_directories(root() + "/home/config");
    tools_test::give_to_account(root() + "/home");
    tools_test::give_to_account(drive_c());
    // The bulletin of node 2's last call: its old caller on top.
    const ToolRun first = tools_test::run_as_account(
        bin("TOBRAXM"), {host("BBS SYSTEM/NODE 2"), "C:\\BBSSYS~1\\BLT10"},
        {{"TOBRAX_DOSBOX_CONF", conf()}});
    EXPECT_EQ(first.status, 0) << first.out;
  }
  std::string conf() const { return root() + "/dosbox.conf"; }
  std::string settings() const { return root() + "/home/config/tobrax"; }
};

TEST(DosboxCall, TheWatcherRunsTheNodeDosboxWrote) {
  Bbs bbs;
  const ToolRun set_up = tools_test::run_as_account(
      bbs.bin("tobrax-setup"),
      {"--user", "--no-units", "--bulletin", "C:\\BBSSYS~1\\BLT10", "--dosbox-conf", bbs.conf()},
      {{"XDG_CONFIG_HOME", bbs.root() + "/home/config"}, {"HOME", bbs.root() + "/home"}});
  ASSERT_EQ(set_up.status, 0) << set_up.out;
  // Node 2's DOS path, as the plan shows it.
  const std::string node2 = bbs.host("BBS SYSTEM/NODE 2");
  const size_t row = set_up.out.find("  " + node2 + "  ");
  ASSERT_NE(row, std::string::npos) << set_up.out;
  const size_t start = set_up.out.rfind('\n', row) + 1;
  const std::string dos_path = set_up.out.substr(start, set_up.out.find(' ', start) - start);
  EXPECT_EQ(dos_path, "C:\\BBSSYS~1\\NODE2~1");

  std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>&1"};
  for (const std::string& a :
       tools_test::account_command({bbs.bin("tobrax-watch"), "--config-dir", bbs.settings()})) {
    args.push_back(a);
  }
  test_support::ChildProcess watcher("/bin/sh", args, {"TOBRAX_*"}, "", {});
  std::string line;
  while (line.find("watching 2 nodes") == std::string::npos) {
    ASSERT_TRUE(watcher.read_line(line, kBound)) << "the watcher did not start";
  }
  bbs.write(bbs.root() + "/call.conf", "[autoexec]\r\ncopy C:\\BBSSYS~1\\NEWMENU.CNF " +
                                           dos_path + "\\QORMENU.CNF\r\nexit\r\n");
  fs::create_directories(bbs.root() + "/dosbox-home");
  const test_support::LimitedRun dosbox = test_support::run_limited(
      TOBRAX_DOSBOX, {"-conf", bbs.conf(), "-conf", bbs.root() + "/call.conf"},
      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + bbs.root() + "/dosbox-home"},
      "", kBound);
  ASSERT_FALSE(dosbox.timed_out);
  ASSERT_EQ(dosbox.exit_status, 0) << dosbox.out << dosbox.err;
  const std::string listed = "<6>tobrax-run: " + node2 +
                             ": \"ANNA BELL\" listed in C:\\BBSSYS~1\\BLT10 (31 calls)";
  ASSERT_TRUE(watcher.read_line(line, kBound)) << "no run after DOSBox's write";
  EXPECT_EQ(line, listed);
  // The same bytes as the program run by hand on a copy.
  Bbs copy;
  fs::copy_file(copy.host("BBS SYSTEM/NEWMENU.CNF"), copy.host("BBS SYSTEM/NODE 2/QORMENU.CNF"),
                fs::copy_options::overwrite_existing);
  const ToolRun by_hand = tools_test::run_as_account(
      copy.bin("TOBRAXM"), {copy.host("BBS SYSTEM/NODE 2"), "C:\\BBSSYS~1\\BLT10"},
      {{"TOBRAX_DOSBOX_CONF", copy.conf()}});
  ASSERT_EQ(by_hand.status, 0) << by_hand.out;
  for (const char* name : {"BBS SYSTEM/BLT10", "BBS SYSTEM/BLT10G"}) {
    EXPECT_EQ(bbs.read(bbs.host(name)), copy.read(copy.host(name))) << name;
  }
  watcher.signal(SIGTERM);
  (void)watcher.finish(kBound);
}

}  // namespace
