// The child runner every end-to-end suite stands on: what it collects, how
// it reports an end, that a child past its limit is killed rather than
// waited for, lines read as they come, and the environment it hands down.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/emulator.h"
#include "tests/support/os_env.h"
#include "tests/support/run_limited.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::LimitedRun;

struct RunCase {
  const char* name;
  const char* script;                // run by /bin/sh -c
  std::vector<std::string> env;      // run_limited's entries
  std::string out;
  std::string err;
  int exit_status;
  int signal;
};

std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

class RunLimited : public testing::TestWithParam<RunCase> {};

TEST_P(RunLimited, CollectsBothStreamsAndTheEnd) {
  const RunCase& c = GetParam();
  test_support::set_env("TOBRAX_CHILD_TEST", "inherited");
  const LimitedRun run = test_support::run_limited("/bin/sh", {"-c", c.script}, c.env, "", 60s);
  test_support::unset_env("TOBRAX_CHILD_TEST");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.signal, c.signal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLimited,
    testing::Values(
        RunCase{"StreamsApart", "printf out; printf err >&2; exit 3", {}, "out", "err", 3, 0},
        RunCase{"KilledBySignal", "printf before; kill -KILL $$", {}, "before", "", -1, 9},
        // More than a pipe holds, so the reader must drain while the child writes.
        RunCase{"MoreThanAPipeHolds", "head -c 300000 /dev/zero | tr '\\0' x", {},
                std::string(300000, 'x'), "", 0, 0},
        RunCase{"InheritedVariable", "printf \"$TOBRAX_CHILD_TEST\"", {}, "inherited", "", 0, 0},
        RunCase{"ReplacedVariable", "printf \"$TOBRAX_CHILD_TEST\"",
                {"TOBRAX_CHILD_TEST=given"}, "given", "", 0, 0},
        RunCase{"PrefixLeftOut", "printf \"[$TOBRAX_CHILD_TEST]\"", {"TOBRAX_*"}, "[]", "", 0, 0}),
    test_support::CaseName());

// A child that waits for an input nobody closes never ends by itself: at
// the limit it is killed and the run says so.
TEST(ChildProcessTest, ChildPastItsLimitIsKilled) {
  ChildProcess child("/bin/sh", {"-c", "echo waiting; read line; echo never"}, {}, "",
                     {.input = true, .errors = false});
  std::string line;
  ASSERT_TRUE(child.read_line(line, 60s));  // the child is at its read
  EXPECT_EQ(line, "waiting");
  const LimitedRun run = child.finish(200ms);
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.signal, 9);
  EXPECT_EQ(run.out, "");
}

// Lines come as the child writes them; what read_line took is not
// collected again; closing the input ends a child that reads to its end.
TEST(ChildProcessTest, LinesAsTheyComeThenTheRest) {
  ChildProcess child("/bin/sh", {"-c", "echo one; echo two; cat; printf rest"}, {}, "",
                     {.input = true, .errors = false});
  std::string line;
  ASSERT_TRUE(child.read_line(line, 60s));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(child.read_line(line, 60s));
  EXPECT_EQ(line, "two");
  child.close_input();
  const LimitedRun run = child.finish(60s);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "rest");
}

TEST(ChildProcessTest, ProgramThatCannotStartThrows) {
  if (!test_support::kSpawnReportsExecFailure) GTEST_SKIP() << "the emulator cannot tell";
  EXPECT_THROW(test_support::run_limited("/nonexistent/program", {}, {}, "", 60s),
               std::runtime_error);
}

}  // namespace
