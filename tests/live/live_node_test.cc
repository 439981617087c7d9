// A live second node: while live_node_writer adds, updates and removes users
// of the shared user file set (splitting index nodes as it goes), readers run
// TOBRAXM again and again, each time for a stable user. TOBRAXM promises
// that an entry it writes shows the caller's own From and Total Calls, or
// the not-found form when its lookup lost a race, and that a lookup that
// meets a node mid-write may stop the run but leaves the bulletins alone.
// An entry with another user's data, a crash or a hang fails. TOBRAXS
// promises nothing of the kind: it runs the same way for a while and its
// outcomes there are reported, never judged. Once the writer has stopped,
// both programs must find every stable user.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/faults/expected_output.h"
#include "tests/live/live_bbs.h"
#include "tests/live/population.h"
#include "tests/live/readers.h"
#include "tests/live/spawned.h"

namespace live {
namespace {

using expect::Outcome;
using std::chrono::milliseconds;

constexpr int kReaders = 4;
// Runs of TOBRAXM beside the writer (TOBRAXS makes a quarter as many); a
// count, not a time, so that the verdict is the same on a slow machine.
constexpr long kDefaultRuns = 8000;
constexpr long kRunsPerAllowedMiss = 2000;
constexpr long kWriterSeconds = 600;  // the writer's own bound, should SIGTERM never come

struct Layout {
  const char* label;
  unsigned node_size;
  unsigned compression;  // 0, or leading and trailing compression (0x0C)
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.label; }

const Layout kLayouts[] = {
    {"plain_nodes", 256, 0x00},
    {"compressed_nodes", 256, 0x0C},
};

// TOBRAX_LIVE_RUNS lengthens (or shortens) the run for a soak by hand.
long multi_node_runs() {
  const char* text = std::getenv("TOBRAX_LIVE_RUNS");
  return text != nullptr && std::atol(text) > 0 ? std::atol(text) : kDefaultRuns;
}

ReaderPlan multi_node_plan(long runs) {
  ReaderPlan plan;
  plan.program = TOBRAXM_PATH;
  plan.letter = expect::kMultiNode;
  plan.readers = kReaders;
  plan.runs = runs;
  plan.allowed = {Outcome::own_entry, Outcome::not_found_entry, Outcome::fatal_stop,
                  Outcome::open_failed};
  return plan;
}

ReaderPlan single_node_plan(long runs) {
  ReaderPlan plan;
  plan.program = TOBRAXS_PATH;
  plan.letter = expect::kSingleNode;
  plan.readers = kReaders;
  plan.runs = runs;
  plan.allowed = {Outcome::own_entry};  // what it does in a quiet file set
  return plan;
}

void report(const Layout& layout, const char* what, const Tally& tally) {
  std::printf("[live %s] %s: %s\n", layout.label, what, tally.rates().c_str());
  for (const std::string& failure : tally.first_failures) {
    std::printf("[live %s]   %s\n", layout.label, failure.c_str());
  }
}

class LiveNode : public testing::TestWithParam<Layout> {};

TEST_P(LiveNode, ReadersBesideAWritingNodeShowOnlyTheirCallersOwnRecords) {
  const Layout& layout = GetParam();
  LiveBbs bbs(kReaders);
  const long m_runs = multi_node_runs();
  Spawned writer(WRITER_PATH,
                 {bbs.user_set_base(), "--node-size", std::to_string(layout.node_size),
                  "--compression", std::to_string(layout.compression), "--max-seconds",
                  std::to_string(kWriterSeconds)},
                 bbs.drive_c());
  std::string line;
  ASSERT_TRUE(writer.read_line(line, milliseconds(60000)) && line == "ready")
      << "the writer did not start: " << line;

  const Tally m = run_readers(bbs, multi_node_plan(m_runs));
  const Tally s = run_readers(bbs, single_node_plan(m_runs / 4));

  writer.signal(SIGTERM);
  const Spawned::Ended writer_end = writer.finish(milliseconds(60000));
  for (size_t at = 0, end; (end = writer_end.out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::printf("[live %s] %s\n", layout.label, writer_end.out.substr(at, end - at).c_str());
  }
  EXPECT_TRUE(writer_end.exited && writer_end.status == 0) << writer_end.out;

  // With the writer stopped, every stable user is found by both programs.
  const Tally quiet_m = run_readers(bbs, multi_node_plan(0));
  const Tally quiet_s = run_readers(bbs, single_node_plan(0));

  report(layout, "TOBRAXM beside the writer", m);
  report(layout, "TOBRAXS beside the writer (reported only)", s);
  report(layout, "TOBRAXM after the writer", quiet_m);
  report(layout, "TOBRAXS after the writer (reported only)", quiet_s);

  EXPECT_EQ(m.failures, 0) << "see the runs listed above";
  // Nearly every lookup finds the caller: the writer keeps a tree that a
  // reader which moves right never misses, so only a node read while it was
  // being written may cost one. A reader that did not move right past a
  // half-done split loses two or more in a thousand here, however fast the
  // machine: the runs are counted, not timed.
  EXPECT_EQ(m.runs, m_runs);
  EXPECT_LE(m.runs - m.count(Outcome::own_entry), m_runs / kRunsPerAllowedMiss);
  EXPECT_EQ(quiet_m.count(Outcome::own_entry), kStableUsers);
  EXPECT_EQ(quiet_s.count(Outcome::own_entry), kStableUsers);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LiveNode, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace live
