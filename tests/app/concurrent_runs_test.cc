// End to end: runs on several nodes that update one bulletin pair at the
// same moment. Every run waits for the pair's lock, so no caller is lost:
// each run's caller ends on top in the order the runs took the lock, and the
// pair is complete and matching. A holder that dies lets the next run in; a
// run that cannot get the lock within its bound writes nothing.
//
// The runs are made to overlap on the lock itself: a holder process takes
// it first, every run is seen waiting for it (holding the lock file open),
// and only then does the holder let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/lock_holder.h"
#include "tests/support/site.h"
#include "tests/support/started.h"

namespace app_test {
namespace {

constexpr int kNodes = 4;
constexpr int kRounds = 5;
constexpr size_t kHeadingLines = 5;
constexpr size_t kMostEntries = 10;
const std::string kPatientWait = "TOBRAX_LOCK_WAIT=60";  // no run gives up
const std::string kFoundJohn = john_smith_entry();

std::string lock_file(const Site& site) {
  return site.host_path("BBS\\" + expected::lock_file_name("BLT10"));
}

std::string node_dir(int node) { return "BBS\\NODE" + std::to_string(node); }

void set_caller(const Site& site, int node, const std::string& caller) {
  site.make_directory(node_dir(node));
  const std::string error = tools::write_node_configs(
      site.host_path(node_dir(node)), "USERS", "C:\\BBS\\DATA", caller);
  if (!error.empty()) throw std::runtime_error("node configs: " + error);
}

std::unique_ptr<Started> start_run(const Site& site, const Build& build, int node,
                                   const std::string& lock_wait = kPatientWait) {
  return site.start(build.program, {"C:\\" + node_dir(node), "C:\\BBS\\BLT10"},
                    {lock_wait});
}

// The lines of a DOS text, each with its CR LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    end = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, size_t from) {
  std::string text;
  for (size_t i = from; i < lines.size(); ++i) text += lines[i];
  return text;
}

// Expects the pair to list entries, newest first, dated before or after.
void expect_listing(const Site& site, const std::vector<std::string>& entries,
                    const std::string& before, const std::string& after) {
  const std::string kept = joined(entries, 1);
  const std::string plain = site.read_file("BBS\\BLT10");
  const std::string date =
      plain == plain_bulletin(after, entries[0], kept) ? after : before;
  EXPECT_EQ(plain, plain_bulletin(date, entries[0], kept));
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), ansi_bulletin(date, entries[0], kept));
}

struct NodeMix {
  const char* label;
  Build builds[kNodes];  // the program each node runs
};

void PrintTo(const NodeMix& mix, std::ostream* os) { *os << mix.label; }

const NodeMix kMixes[] = {
    {"AllTobraxM", {kTobraxM, kTobraxM, kTobraxM, kTobraxM}},
    {"AllTobraxS", {kTobraxS, kTobraxS, kTobraxS, kTobraxS}},
    {"BothBuilds", {kTobraxM, kTobraxS, kTobraxM, kTobraxS}},
};

class ConcurrentRunsTest : public testing::TestWithParam<NodeMix> {};

TEST_P(ConcurrentRunsTest, EveryCallerIsListedInLockOrder) {
  const NodeMix& mix = GetParam();
  Site site;
  site.build_standard();
  std::vector<std::string> history;  // entry lines, newest first
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> callers_entries;
    for (int node = 1; node <= kNodes; ++node) {
      const std::string caller = "CALLER " + std::to_string(round) + "-" +
                                 std::to_string(node);
      set_caller(site, node, caller);
      callers_entries.push_back(entry_line(caller, "", 0));
    }
    LockHolder holder(site);
    ASSERT_TRUE(holder.held());
    std::vector<std::unique_ptr<Started>> runs;
    for (int node = 1; node <= kNodes; ++node) {
      runs.push_back(start_run(site, mix.builds[node - 1], node));
    }
    for (const auto& run : runs) {
      ASSERT_TRUE(holds_open(run->pid(), lock_file(site))) << "a run never waited";
    }
    const std::string before = today();
    ASSERT_EQ(holder.release(), 0);
    for (int node = 1; node <= kNodes; ++node) {
      const RunResult r = runs[node - 1]->wait();
      EXPECT_EQ(r.status, 0) << "node " << node;
      EXPECT_EQ(r.out, banner(mix.builds[node - 1])) << "node " << node;
    }
    const std::string after = today();
    // The runs' callers on top, in the order they took the lock; under them
    // the list as it was before the round.
    const std::vector<std::string> lines = lines_of(site.read_file("BBS\\BLT10"));
    ASSERT_GE(lines.size(), kHeadingLines + kNodes);
    std::vector<std::string> on_top(lines.begin() + kHeadingLines,
                                    lines.begin() + kHeadingLines + kNodes);
    EXPECT_TRUE(std::is_permutation(on_top.begin(), on_top.end(),
                                    callers_entries.begin()))
        << joined(lines, kHeadingLines);
    history.insert(history.begin(), on_top.begin(), on_top.end());
    history.resize(std::min(history.size(), kMostEntries));
    expect_listing(site, history, before, after);
  }
}

INSTANTIATE_TEST_SUITE_P(Mixes, ConcurrentRunsTest, testing::ValuesIn(kMixes),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

class LockTest : public testing::TestWithParam<Build> {};

// A holder killed while it holds the lock: the run waiting behind it goes
// on as soon as the system lets the lock go.
TEST_P(LockTest, KilledHolderDoesNotKeepTheNextRunOut) {
  Site site;
  site.build_standard();
  LockHolder holder(site);
  ASSERT_TRUE(holder.held());
  auto run = start_run(site, GetParam(), 1);
  ASSERT_TRUE(holds_open(run->pid(), lock_file(site)));
  const std::string before = today();
  holder.kill();
  const RunResult r = run->wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner(GetParam()));
  expect_listing(site, {kFoundJohn}, before, today());
}

// The bound passes: both files stay exactly as they were, nothing is left
// beside them, and the run ends as a failed write does.
TEST_P(LockTest, RunThatCannotGetTheLockLeavesThePairAlone) {
  Site site;
  site.build_standard();
  const std::string old_plain = old_heading() + old_entries(1, 3);
  const std::string old_twin = "old twin\r\n";
  site.write_file("BBS\\BLT10", old_plain);
  site.write_file("BBS\\BLT10G", old_twin);
  LockHolder holder(site);
  ASSERT_TRUE(holder.held());
  const RunResult r = start_run(site, GetParam(), 1, "TOBRAX_LOCK_WAIT=0.05")->wait();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, banner(GetParam()) + out_file_error());
  EXPECT_EQ(site.read_file("BBS\\BLT10"), old_plain);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), old_twin);
  EXPECT_EQ(site.list("BBS"),
            (std::vector<std::string>{"BLT10", "BLT10G", "DATA", "NODE1"}));
  EXPECT_EQ(holder.release(), 0);
}

// The same-caller test reads the bulletin only once the lock is held, so it
// sees what the run before left: here the holder, acting as that run, puts
// the caller on top while the run waits, and the run then writes nothing.
TEST_P(LockTest, ReadsTheBulletinAsTheRunBeforeLeftIt) {
  Site site;
  site.build_standard();
  site.write_file("BBS\\BLT10", old_heading() + old_entries(1, 3));
  LockHolder holder(site);
  ASSERT_TRUE(holder.held());
  auto run = start_run(site, GetParam(), 1);
  ASSERT_TRUE(holds_open(run->pid(), lock_file(site)));
  const std::string left_plain = old_heading() + kFoundJohn + old_entries(1, 3);
  const std::string left_twin = "twin the run before wrote\r\n";
  site.write_file("BBS\\BLT10", left_plain);
  site.write_file("BBS\\BLT10G", left_twin);
  ASSERT_EQ(holder.release(), 0);
  const RunResult r = run->wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(site.read_file("BBS\\BLT10"), left_plain);
  EXPECT_EQ(site.read_file("BBS\\BLT10G"), left_twin);
}

// A bulletin linked from elsewhere has one lock, whichever of its names a
// run is given.
TEST_P(LockTest, LinkAndTheFileItNamesShareOneLock) {
  Site site;
  site.build_standard();
  site.make_directory("WWW");
  std::filesystem::create_symlink("../WWW/last.txt", site.host_path("BBS\\BLT10"));
  LockHolder holder(site, "C:\\WWW\\last.txt");
  ASSERT_TRUE(holder.held());
  const RunResult r = start_run(site, GetParam(), 1, "TOBRAX_LOCK_WAIT=0")->wait();
  EXPECT_EQ(r.status, 255);
  EXPECT_FALSE(site.exists("WWW\\last.txt"));
  EXPECT_EQ(holder.release(), 0);
  EXPECT_EQ(site.run(GetParam()).status, 0);
  EXPECT_TRUE(site.exists("WWW\\last.txt"));
}

INSTANTIATE_TEST_SUITE_P(Builds, LockTest, testing::ValuesIn(kBuilds),
                         [](const auto& case_info) {
                           return std::string(case_info.param.label);
                         });

}  // namespace
}  // namespace app_test
