// tobrax-watch on a BBS of eight nodes, run as the package installs it
// (beside tobrax-run and the programs) under an unprivileged account: each
// close of a node's QORMENU.CNF runs that node as tobrax-run does, eight at
// once list eight callers; changes during a run make exactly one more run;
// a folder that goes is watched again when it returns; a failed run, a
// changed or removed settings file and SIGTERM during a run are handled.
// Every wait ends at one of the watcher's lines or at a run holding the
// pair's lock file open; the bound is only there so that a broken watcher
// fails the test instead of hanging it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/lock_file_name.h"
#include "tools/userset_builder.h"

#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

constexpr auto kBound = std::chrono::seconds(60);
constexpr int kNodes = kEightNodes;
const char* const (&kCallers)[kNodes] = kEightCallers;

// Eight nodes sharing one user file and one bulletin (tests/tools/node_site.h).
class WatchSite : public EightNodeSite {
 public:
  WatchSite() {
    fs::copy_file(TOBRAX_WATCH_PATH, bin("tobrax-watch"));
    give_to_account(drive_c());
  }
  static std::string node_name(int i) { return eight_node_name(i); }
  std::string node(int i) const { return host(node_name(i)); }
  std::string instance(int i) const { return instance_of(node(i)); }
  std::string settings_file(int i) const { return etc() + "/" + instance(i) + ".conf"; }
  void settings(int i, const std::string& text) const {
    write(settings_file(i), text);
    fs::permissions(settings_file(i), fs::perms(0644));
  }
  std::string sound_settings() const {
    return "TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DRIVE_C=" + drive_c() + "\n";
  }
  // The BBS's end of a call on node i: QORMENU.CNF written and closed.
  void call(int i, const std::string& caller) const {
    tools::Bytes bytes;
    ASSERT_EQ(tools::encode_menu_config(caller, bytes), "");
    write(node(i) + "/QORMENU.CNF", std::string(bytes.begin(), bytes.end()));
  }
  std::string plain() const { return read(host("BBS/BLT10")); }
  std::string twin() const { return read(host("BBS/BLT10G")); }
  std::string lock_file() const { return host("BBS/" + expected::lock_file_name("BLT10")); }
};

// tobrax-watch as the account, its standard error read line by line.
class Watcher {
 public:
  explicit Watcher(const WatchSite& site) {
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>&1"};
    for (const std::string& a :
         account_command({site.bin("tobrax-watch"), "--config-dir", site.etc()})) {
      args.push_back(a);
    }
    process_ = std::make_unique<test_support::ChildProcess>(
        "/bin/sh", args, std::vector<std::string>{"TOBRAX_*"}, "",
        test_support::ChildProcess::Pipes{});
  }
  // The next line; "" when none came within the bound.
  std::string line() {
    std::string text;
    if (!process_->read_line(text, kBound)) return "";
    return text;
  }
  void signal(int number) { process_->signal(number); }
  test_support::LimitedRun finish() { return process_->finish(kBound); }

 private:
  std::unique_ptr<test_support::ChildProcess> process_;
};

std::string run_line(const WatchSite& site, int i, const std::string& text) {
  return "<6>tobrax-run: " + site.node(i) + ": " + text;
}
std::string listed(const WatchSite& site, int i, const std::string& caller) {
  return run_line(site, i, "\"" + caller + "\" listed in C:\\BBS\\BLT10 (" +
                               std::to_string(10 + (std::find(kCallers, kCallers + kNodes,
                                                              caller) - kCallers)) +
                               " calls)");
}

// The pair as the program run by hand leaves it after the calls, in order,
// on a copy of the BBS.
std::pair<std::string, std::string> by_hand(const std::vector<std::string>& calls) {
  WatchSite copy;
  for (const std::string& caller : calls) {
    copy.call(0, caller);
    const ToolRun r = run_as_account(copy.bin("TOBRAXM"), {copy.node(0), "C:\\BBS\\BLT10"},
                                     {{"TOBRAX_DRIVE_C", copy.drive_c()}});
    EXPECT_EQ(r.status, 0) << r.out;
  }
  return {copy.plain(), copy.twin()};
}

// How many processes hold path open.
int processes_holding(const std::string& path) {
  std::error_code error;
  const fs::path wanted = fs::canonical(path, error);
  if (error) return 0;
  int count = 0;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    std::error_code gone;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", gone)) {
      std::error_code closed;
      if (fs::read_symlink(fd.path(), closed) == wanted) {
        ++count;
        break;
      }
    }
  }
  return count;
}
// Waits until processes hold path open, as a run does while it waits for
// the lock it keeps there.
bool held_open_by(const std::string& path, int processes) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (processes_holding(path) >= processes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // look again
  }
  return false;
}

// The pair's lock held by a stand-in run, until release.
class HeldLock {
 public:
  explicit HeldLock(const WatchSite& site)
      : process_("/usr/bin/env",
                 account_command({LOCK_HOLDER_PATH, "C:\\BBS\\BLT10"}),
                 {"TOBRAX_*", "TOBRAX_DRIVE_C=" + site.drive_c(), "TOBRAX_LOCK_WAIT=60"}, "",
                 {.input = true}) {}
  // The holder says "H" (no line feed) once it holds the lock.
  bool held() {
    pollfd ready{process_.out_fd(), POLLIN, 0};
    int polled;
    while ((polled = poll(&ready, 1, 60 * 1000)) < 0 && errno == EINTR) {
    }
    char said = 0;
    return polled == 1 && read(process_.out_fd(), &said, 1) == 1 && said == 'H';
  }
  int release() {
    process_.close_input();
    return process_.finish(kBound).exit_status;
  }

 private:
  test_support::ChildProcess process_;
};

class Watch : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kNodes; ++i) site.settings(i, site.sound_settings());
  }
  // Starts the watcher and reads its start-up lines.
  std::unique_ptr<Watcher> start() {
    auto w = std::make_unique<Watcher>(site);
    std::set<std::string> watching;
    for (int i = 0; i < kNodes; ++i) watching.insert(w->line());
    for (int i = 0; i < kNodes; ++i) {
      EXPECT_EQ(watching.count("<6>tobrax-watch: " + site.instance(i) + ": watching " +
                               site.node(i) + "/QORMENU.CNF"),
                1u)
          << i;
    }
    EXPECT_EQ(w->line(), "<6>tobrax-watch: watching 8 nodes of " + site.etc());
    return w;
  }
  WatchSite site;
};

TEST_F(Watch, EightCallsAtOnceListEightCallers) {
  auto w = start();
  for (int i = 0; i < kNodes; ++i) site.call(i, kCallers[i]);
  std::map<std::string, std::string> lines;
  for (int i = 0; i < kNodes; ++i) {
    const std::string text = w->line();
    lines[text.substr(0, text.find(": \""))] = text;  // by "<6>tobrax-run: NODE DIRECTORY"
  }
  for (int i = 0; i < kNodes; ++i) {
    // The line is the launcher's; it names the caller QORMENU.CNF holds
    // when the run ends, which is the node's own here.
    EXPECT_EQ(lines["<6>tobrax-run: " + site.node(i)], listed(site, i, kCallers[i]));
  }
  // Every caller in the bulletin, in the order the runs took the lock: the
  // same bytes as the program run by hand in that order.
  std::vector<std::pair<size_t, std::string>> at;
  for (const char* caller : kCallers) {
    const size_t where = site.plain().find(caller);
    ASSERT_NE(where, std::string::npos) << caller << "\n" << site.plain();
    at.push_back({where, caller});
  }
  std::sort(at.rbegin(), at.rend());
  std::vector<std::string> order;
  for (const auto& [where, caller] : at) order.push_back(caller);
  const auto [plain, twin] = by_hand(order);
  EXPECT_EQ(site.plain(), plain);
  EXPECT_EQ(site.twin(), twin);
  w->signal(SIGTERM);
  const test_support::LimitedRun end = w->finish();
  EXPECT_EQ(end.out, "<6>tobrax-watch: stopped\n");
  EXPECT_EQ(end.exit_status, 0);
}

// While a run waits for the pair's lock, two more calls end on its node:
// one more run follows, and only one. SIGTERM during a run ends the watcher
// after that run.
TEST_F(Watch, ChangesDuringARunMakeOneMoreRunAndStopWaitsForTheRun) {
  auto w = start();
  HeldLock lock(site);
  ASSERT_TRUE(lock.held());
  site.call(0, kCallers[1]);
  ASSERT_TRUE(held_open_by(site.lock_file(), 2));  // the run waits for the lock
  site.call(0, kCallers[2]);
  site.call(0, kCallers[3]);
  EXPECT_EQ(lock.release(), 0);
  // The first run lists the caller it read, and its line names that caller;
  // the one more run lists the last call.
  EXPECT_EQ(w->line(), listed(site, 0, kCallers[1]));
  EXPECT_EQ(w->line(), listed(site, 0, kCallers[3]));
  // No third run: the next line is the next call's.
  site.call(0, kCallers[4]);
  EXPECT_EQ(w->line(), listed(site, 0, kCallers[4]));
  auto [plain, twin] = by_hand({kCallers[1], kCallers[3], kCallers[4]});
  EXPECT_EQ(site.plain(), plain);
  EXPECT_EQ(site.twin(), twin);

  HeldLock again(site);
  ASSERT_TRUE(again.held());
  site.call(5, kCallers[5]);
  ASSERT_TRUE(held_open_by(site.lock_file(), 2));
  w->signal(SIGTERM);
  EXPECT_EQ(w->line(), "<6>tobrax-watch: stopping after the 1 run in progress");
  site.call(6, kCallers[6]);  // too late: no run starts
  EXPECT_EQ(again.release(), 0);
  const test_support::LimitedRun end = w->finish();
  EXPECT_EQ(end.out, listed(site, 5, kCallers[5]) + "\n<6>tobrax-watch: stopped\n");
  EXPECT_EQ(end.exit_status, 0);
  std::tie(plain, twin) = by_hand({kCallers[1], kCallers[3], kCallers[4], kCallers[5]});
  EXPECT_EQ(site.plain(), plain);
  EXPECT_EQ(site.twin(), twin);
}

// A node folder moved away (a drive unmounted) and back; the watcher goes
// on with the other nodes meanwhile, and watches the folder again.
TEST_F(Watch, AVanishedFolderIsWatchedAgainWhenItReturns) {
  auto w = start();
  const std::string away = site.node(2) + ".away";
  fs::rename(site.node(2), away);
  EXPECT_EQ(w->line(), "<4>tobrax-watch: " + site.instance(2) + ": the node directory " +
                           site.node(2) + " is gone: watched again when it returns");
  site.call(1, kCallers[1]);
  EXPECT_EQ(w->line(), listed(site, 1, kCallers[1]));
  fs::rename(away, site.node(2));
  EXPECT_EQ(w->line(), "<5>tobrax-watch: " + site.instance(2) + ": the node directory " +
                           site.node(2) + " is back: watched again");
  site.call(2, kCallers[2]);
  EXPECT_EQ(w->line(), listed(site, 2, kCallers[2]));
  // Removed and made anew.
  fs::remove_all(site.node(3));
  EXPECT_EQ(w->line(), "<4>tobrax-watch: " + site.instance(3) + ": the node directory " +
                           site.node(3) + " is gone: watched again when it returns");
  // Made elsewhere and moved in whole, as a restored copy would be.
  site.make_folder("BBS/NEW");
  site.node_configs("BBS/NEW", "USERS", "C:\\BBS\\DATA", kCallers[3]);
  give_to_account(site.host("BBS/NEW"));
  fs::rename(site.host("BBS/NEW"), site.node(3));
  EXPECT_EQ(w->line(), "<5>tobrax-watch: " + site.instance(3) + ": the node directory " +
                           site.node(3) + " is back: watched again");
  site.call(3, kCallers[3]);
  EXPECT_EQ(w->line(), listed(site, 3, kCallers[3]));
  const auto [plain, twin] = by_hand({kCallers[1], kCallers[2], kCallers[3]});
  EXPECT_EQ(site.plain(), plain);
  EXPECT_EQ(site.twin(), twin);
}

// A file closed without a write runs nothing. A run that fails is logged
// as tobrax-run logs it, and the watching goes on; the settings are read again when their file changes, and a node
// whose file goes is no longer run.
TEST_F(Watch, AFailedRunAndChangedSettings) {
  auto w = start();
  // Opened for writing and closed untouched, as DOSBox's COPY does before
  // it writes: no run.
  const int untouched = open((site.node(0) + "/QORMENU.CNF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(untouched, 0);
  ASSERT_EQ(close(untouched), 0);
  site.call(7, kCallers[7]);
  EXPECT_EQ(w->line(), listed(site, 7, kCallers[7]));
  site.settings(0, "TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DRIVE_C=" + site.drive_c() +
                       "\nTOBRAX_PROGRAM=TOBRAXX\n");
  site.call(0, kCallers[0]);
  EXPECT_EQ(w->line(), "<3>tobrax-run: " + site.settings_file(0) +
                           ": TOBRAX_PROGRAM must be TOBRAXM or TOBRAXS");
  // The program itself fails: the user file is gone.
  fs::rename(site.host("BBS/DATA/USERS.IDX"), site.host("BBS/DATA/USERS.IDX.away"));
  site.call(1, kCallers[1]);
  const std::string failed = w->line();
  EXPECT_EQ(failed.rfind("<3>tobrax-run: " + site.node(1) + ": TOBRAXM failed with status ",
                         0),
            0u)
      << failed;
  fs::rename(site.host("BBS/DATA/USERS.IDX.away"), site.host("BBS/DATA/USERS.IDX"));
  // Mended settings count at the next call; a file that no one can read as
  // settings is told of when it is written.
  site.settings(0, site.sound_settings());
  site.call(0, kCallers[0]);
  EXPECT_EQ(w->line(), listed(site, 0, kCallers[0]));
  site.settings(4, "rm -rf /\n");
  EXPECT_EQ(w->line(), "<4>tobrax-watch: " + site.instance(4) + ": " + site.settings_file(4) +
                           " line 1: not NAME=VALUE (its runs fail until it is mended)");
  fs::remove(site.settings_file(5));
  EXPECT_EQ(w->line(), "<6>tobrax-watch: " + site.instance(5) +
                           ": its settings file is gone: no longer watched");
  site.call(5, kCallers[5]);
  site.call(6, kCallers[6]);
  EXPECT_EQ(w->line(), listed(site, 6, kCallers[6]));
  const auto [plain, twin] = by_hand({kCallers[7], kCallers[0], kCallers[6]});
  EXPECT_EQ(site.plain(), plain);
  EXPECT_EQ(site.twin(), twin);
}

TEST_F(Watch, RefusesToRunAsRoot) {
  if (!tests_run_as_root()) GTEST_SKIP() << "needs root";
  const ToolRun r = run_tool(site.bin("tobrax-watch"), {"--config-dir", site.etc()});
  EXPECT_EQ(r.status, 77);
  EXPECT_EQ(r.out.rfind("<3>tobrax-watch: refusing to run as root", 0), 0u) << r.out;
}

}  // namespace
}  // namespace tools_test
