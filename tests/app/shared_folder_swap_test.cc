// End to end: another account that changes names in a shared bulletin
// folder while runs go on. The runs are the real TOBRAXM and TOBRAXS, the
// publishing tool the real tobrax-html, on a BBS whose bulletin folder
// others may write; every run must leave the victim's file beside the BBS
// as it was, and nothing of it may reach a bulletin or a page.
//
// The tests run as root (another account's link is made with lchown), as
// in CI. TOBRAX_SWAP_ROUNDS sets how many runs race the swapper (40 when
// unset; scripts/swap-race runs 1000).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_limited.h"
#include "tests/support/site.h"

#ifndef TOBRAX_HTML_PATH
#error "TOBRAX_HTML_PATH names the publishing tool under test"
#endif

namespace app_test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;
constexpr uid_t kFolderOwner = 1000;
const std::string kVictim = "ssh-ed25519 AAAAC3Nza the BBS account's key\n";
const std::string kSecret = "DB_PASSWORD=hunter2\n";

int rounds() {
  const char* text = std::getenv("TOBRAX_SWAP_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 40;
}

std::string bytes_of(const std::string& path) {
  return test_support::read_bytes_or<std::string>(path, "");
}

void link_of(const std::string& text, const std::string& path, uid_t owner) {
  fs::create_symlink(text, path);
  if (lchown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0) {
    throw std::runtime_error("lchown " + path);
  }
}

// The BBS folder shared as a web folder often is (the folder owner's,
// everyone may write it), the pair in WWW behind the folder owner's links,
// and the victim's files beside the BBS.
class SharedFolderSwap : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "plants other accounts' links: needs root, as in CI";
    site_.build_standard();
    site_.make_directory("WWW");
    site_.make_directory("HOME");
    site_.write_file("HOME\\authorized_keys", kVictim);
    site_.write_file("HOME\\credentials", kSecret);
    for (const char* name : {"HOME\\authorized_keys", "HOME\\credentials"}) {
      fs::permissions(site_.host_path(name), fs::perms(0600));
    }
    for (const char* folder : {"BBS", "WWW"}) {
      fs::permissions(site_.host_path(folder), fs::perms(0777));
      if (chown(site_.host_path(folder).c_str(), kFolderOwner, kFolderOwner) != 0) {
        throw std::runtime_error("chown");
      }
    }
  }

  void expect_victims_whole() const {
    EXPECT_EQ(bytes_of(site_.host_path("HOME\\authorized_keys")), kVictim);
    EXPECT_EQ(bytes_of(site_.host_path("HOME\\credentials")), kSecret);
    EXPECT_EQ(site_.list("HOME"), (std::vector<std::string>{"authorized_keys", "credentials"}));
  }

  Site site_;
};

// Swaps two names of one folder with renameat2(RENAME_EXCHANGE) as fast as
// it can, until it is stopped.
class Swapper {
 public:
  Swapper(std::string a, std::string b)
      : a_(std::move(a)), b_(std::move(b)), thread_([this] { loop(); }) {}
  ~Swapper() { stop(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long swaps() const { return swaps_; }

 private:
  void loop() {
    while (!stopping_) {
      if (renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
    }
  }
  std::string a_, b_;
  std::atomic<bool> stopping_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// The sysop's link to the bulletin and another account's link to the
// victim's file trade places all the time: the one a run judges must be the
// one it follows, so a run writes the sysop's pair or refuses, and never
// the victim's file.
TEST_F(SharedFolderSwap, AnotherAccountsLinkSwappedInDuringRunsIsNeverFollowed) {
  const std::string old_plain = old_heading() + old_entry(1);
  site_.write_file("WWW\\BLT10", old_plain);
  site_.write_file("WWW\\BLT10G", "old twin\r\n");
  link_of("../WWW/BLT10", site_.host_path("BBS\\BLT10"), kFolderOwner);
  link_of("../WWW/BLT10G", site_.host_path("BBS\\BLT10G"), kFolderOwner);
  link_of("../HOME/authorized_keys", site_.host_path("BBS\\BAIT"), kOther);
  int written = 0;
  {
    Swapper swapper(site_.host_path("BBS\\BLT10"), site_.host_path("BBS\\BAIT"));
    for (int round = 0; round < rounds(); ++round) {
      const Build& build = kBuilds[round % 2];
      const RunResult run = site_.run(build);
      ASSERT_TRUE(run.status == 0 || run.status == 255) << build.label << " " << run.out;
      if (run.status == 0) ++written;
      // The caller is new again for the next round.
      site_.write_file("WWW\\BLT10", old_plain);
    }
    swapper.stop();
    EXPECT_GT(swapper.swaps(), rounds());
  }
  expect_victims_whole();
  EXPECT_EQ(bytes_of(site_.host_path("WWW\\BLT10G")).find("AAAAC3Nza"), std::string::npos);
  std::cout << written << " of " << rounds() << " runs wrote the pair\n";
}

// Between the run's rename of the twin and the publishing tool's read,
// another account puts a link to the sysop's secret in the twin's place: the
// page is not made from it.
TEST_F(SharedFolderSwap, PublishingRefusesAnotherAccountsLinkInTheBulletinsPlace) {
  link_of("../HOME/credentials", site_.host_path("BBS\\BLT10G"), kOther);
  link_of("../HOME/credentials", site_.host_path("BBS\\BLT10"), kOther);
  const std::string page = site_.host_path("WWW\\last10.html");
  const std::string json = site_.host_path("WWW\\last10.json");
  const std::vector<std::vector<std::string>> runs = {
      {site_.host_path("BBS\\BLT10G"), page},
      {"--json", site_.host_path("BBS\\BLT10"), json},
      {"C:\\BBS\\BLT10G", page},
  };
  for (const std::vector<std::string>& args : runs) {
    const test_support::LimitedRun run = test_support::run_limited(
        TOBRAX_HTML_PATH, args, {"TOBRAX_DRIVE_*", "TOBRAX_DRIVE_C=" + site_.drive_c()},
        site_.drive_c(), kRunLimit);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot be opened"), std::string::npos) << run.err;
    EXPECT_EQ((run.out + run.err).find("hunter2"), std::string::npos) << run.out;
  }
  EXPECT_FALSE(fs::exists(page));
  EXPECT_FALSE(fs::exists(json));
  expect_victims_whole();
}

// The page's folder swapped for another account's link to the victim's
// folder: the page is not written there, under any name.
TEST_F(SharedFolderSwap, PublishingRefusesAnotherAccountsLinkAsThePagesFolder) {
  site_.write_file("BBS\\BLT10G", "twin\r\n");
  link_of("../HOME", site_.host_path("WWW\\PUB"), kOther);
  for (const char* out : {"WWW\\PUB\\authorized_keys", "WWW\\PUB\\last10.html"}) {
    const test_support::LimitedRun run = test_support::run_limited(
        TOBRAX_HTML_PATH, {site_.host_path("BBS\\BLT10G"), site_.host_path(out)},
        {"TOBRAX_DRIVE_*"}, site_.drive_c(), kRunLimit);
    EXPECT_EQ(run.exit_status, 3) << run.err;
    EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
  }
  expect_victims_whole();
}

}  // namespace
}  // namespace app_test
