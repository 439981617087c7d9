// The fault walk: one normal run counts the calls of every kind of host
// operation; then, for every kind and every call k of it, a run in which the
// k-th call fails as a disk fails (an error, or a short transfer). Whatever
// fails, the program must end by exit with a status and a message that fit
// the failure, leave either the old bulletin pair or a complete new pair and
// nothing beside it, and leave the BBS files as they were, apart from the
// mode word that opening them records in their headers.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "tests/faults/child_run.h"
#include "tests/faults/expected_output.h"
#include "tests/faults/outcome.h"
#include "tests/faults/walk_bbs.h"
#include "tests/support/engine_variants.h"

namespace faults {
namespace {

using expect::Outcome;

// The program walked, and the mode its open records in the headers.
char program_letter(EngineVariant variant) {
  return variant == EngineVariant::shared_access ? expect::kMultiNode : expect::kSingleNode;
}
uint16_t open_mode(EngineVariant variant) {
  // shared, permanent; or permanent, with 0x10 and 0x20
  return variant == EngineVariant::shared_access ? 0x03 : 0x32;
}

struct FaultKind {
  const char* label;
  host::Op op;
  int error;  // 0: a short transfer
  std::set<Outcome> allowed;
  // The old bulletin could not be opened or read to its end, so a new pair
  // may keep only the lines read before the failure.
  bool may_cut_kept;
  // The errors "Could Not Open ISAM Files!" may name.
  std::set<int> open_errors;
};

void PrintTo(const FaultKind& kind, std::ostream* os) { *os << kind.label; }

const FaultKind kFaultKinds[] = {
    // Configuration records, the lock probe (error 0: nothing set the
    // engine's error), the engine's files (12), the bulletin lock file, the
    // old bulletin and the two new files are all opened.
    {"open_EIO", host::Op::open, EIO,
     {Outcome::config_unopened, Outcome::open_failed, Outcome::own_entry,
      Outcome::out_file_error},
     true, {0, 12}},
    // A short read is a failed read (36) for a header, a node or a record;
    // the configuration records and the old bulletin read on past it.
    {"read_short", host::Op::read, 0,
     {Outcome::own_entry, Outcome::not_found_entry, Outcome::open_failed},
     false, {36}},
    // A failed configuration read leaves its record empty: an empty data
    // directory names files that are not there (the probe's 0, or 12), and
    // an empty caller name "heads" any old bulletin, so nothing is written.
    {"read_EIO", host::Op::read, EIO,
     {Outcome::own_entry, Outcome::not_found_entry, Outcome::nothing_written,
      Outcome::open_failed},
     true, {0, 12, 36}},
    // Opening records the mode in the headers (37 when that write fails).
    {"write_short", host::Op::write, 0,
     {Outcome::open_failed, Outcome::out_file_error}, false, {37}},
    {"write_ENOSPC", host::Op::write, ENOSPC,
     {Outcome::open_failed, Outcome::out_file_error}, false, {37}},
    {"seek_EIO", host::Op::seek, EIO,
     {Outcome::open_failed, Outcome::not_found_entry}, false, {35}},
    // Closes of files already read are not looked at; a new file that does
    // not close cannot be trusted.
    {"close_EIO", host::Op::close, EIO,
     {Outcome::own_entry, Outcome::out_file_error}, false, {}},
    {"sync_EIO", host::Op::sync, EIO, {Outcome::out_file_error}, false, {}},
    {"rename_EIO", host::Op::rename, EIO, {Outcome::out_file_error}, false, {}},
    // The bulletin lock refused (a file system without working locks): the
    // pair is not read, and not written.
    {"lock_ENOLCK", host::Op::lock, ENOLCK, {Outcome::out_file_error}, false, {}},
};

// One program's walk: its BBS, the normal run the walk counts on, and what
// the faults led to.
struct ProgramWalk {
  explicit ProgramWalk(EngineVariant v) : variant(v), bbs(program_letter(v)) {
    bbs.restore();
    normal = run_in_child(variant, bbs.args(), bbs.drive_c(), std::nullopt);
  }

  EngineVariant variant;
  WalkBbs bbs;
  ChildRun normal;
  long injected = 0;
  std::map<std::string, long> totals;
};

// A program's walk is made by its first test, in the test process, and kept
// to the end of the tests. The environment is torn down there alone: a child
// ends through exit() too, so nothing that a child's exit runs may remove a
// BBS.
class WalkEnvironment : public testing::Environment {
 public:
  ProgramWalk& of(EngineVariant variant) {
    std::unique_ptr<ProgramWalk>& walk =
        programs_[variant == EngineVariant::shared_access ? 0 : 1];
    if (!walk) walk = std::make_unique<ProgramWalk>(variant);
    return *walk;
  }
  void TearDown() override {
    for (std::unique_ptr<ProgramWalk>& walk : programs_) {
      if (!walk) continue;
      std::printf("[fault walk %c] %ld faults injected:", program_letter(walk->variant),
                  walk->injected);
      for (const auto& [name, count] : walk->totals) {
        std::printf(" %s %ld;", name.c_str(), count);
      }
      std::printf("\n");
      walk.reset();
    }
  }

 private:
  std::array<std::unique_ptr<ProgramWalk>, 2> programs_;
};

WalkEnvironment* const walks =
    static_cast<WalkEnvironment*>(testing::AddGlobalTestEnvironment(new WalkEnvironment));

// The walk of the test's program (its engine variant is the parameter).
class WalkFixture : public test_support::VariantFixture {
 protected:
  ProgramWalk& the_walk() const { return walks->of(variant()); }
  ChildRun run_with(const std::optional<Fault>& fault) const {
    return run_in_child(variant(), the_walk().bbs.args(), the_walk().bbs.drive_c(), fault);
  }
};

long calls_of(const ChildRun& run, host::Op op) {
  return run.calls[static_cast<size_t>(op)];
}

// A normal run writes the caller's own entry over the old pair, keeping nine
// old entries, and passes every kind of operation the walk fails (a kind
// with no calls would be walked over zero faults), as many times as the run
// the walk counted on.
using NormalRun = test_support::VariantOf<WalkFixture>;

TEST_P(NormalRun, WritesTheCallersEntryAndCountsItsCalls) {
  ProgramWalk& walk = the_walk();
  walk.bbs.restore();
  expect::Given given = walk.bbs.given();
  given.dates.insert(expect::today());
  const ChildRun run = run_with(std::nullopt);
  given.dates.insert(expect::today());
  ASSERT_TRUE(run.reported);
  const expect::Verdict v = expect::judge(walk.bbs.finished(run), given);
  EXPECT_EQ(v.outcome, Outcome::own_entry) << expect::describe(v);
  EXPECT_TRUE(v.kept_complete);
  EXPECT_EQ(walk.bbs.isam_files_problem(open_mode(variant())), "");
  EXPECT_EQ(run.calls, walk.normal.calls);
  for (const FaultKind& kind : kFaultKinds) {
    EXPECT_GT(calls_of(run, kind.op), 0) << kind.label << ": no call to fail";
  }
  // Each new file is flushed to disk; the old plain file gets a second name,
  // then both new files are renamed into place.
  EXPECT_EQ(calls_of(run, host::Op::sync), 2);
  EXPECT_EQ(calls_of(run, host::Op::rename), 3);
  // The pair's lock, free, is taken at the first try.
  EXPECT_EQ(calls_of(run, host::Op::lock), 1);
}

class FaultWalk : public test_support::VariantAndCaseOf<WalkFixture, FaultKind> {};

TEST_P(FaultWalk, EveryFailingCallEndsInAnAllowedOutcome) {
  const FaultKind& kind = the_case();
  ProgramWalk& walk = the_walk();
  ASSERT_TRUE(walk.normal.reported);
  const long count = calls_of(walk.normal, kind.op);
  ASSERT_GT(count, 0) << "the normal run makes no call of this kind";
  std::map<std::string, long> outcomes;
  for (long k = 1; k <= count; ++k) {
    SCOPED_TRACE(std::string(kind.label) + " at call " + std::to_string(k));
    walk.bbs.restore();
    expect::Given given = walk.bbs.given();
    given.dates.insert(expect::today());
    const ChildRun run = run_with(Fault{kind.op, k, kind.error});
    given.dates.insert(expect::today());
    const expect::Verdict v = expect::judge(walk.bbs.finished(run), given);
    ++walk.injected;
    ++outcomes[expect::describe(v)];
    ++walk.totals[expect::outcome_name(v.outcome)];

    EXPECT_TRUE(run.reported && run.fault_fired) << "the fault did not happen";
    EXPECT_EQ(v.problem, "") << expect::describe(v);
    EXPECT_EQ(kind.allowed.count(v.outcome), 1u) << expect::describe(v);
    if (v.outcome == Outcome::own_entry || v.outcome == Outcome::not_found_entry) {
      EXPECT_TRUE(v.kept_complete || kind.may_cut_kept) << expect::describe(v);
    }
    if (v.outcome == Outcome::config_unopened) {
      EXPECT_EQ(v.code, kind.error);
    }
    if (v.outcome == Outcome::open_failed) {
      EXPECT_EQ(kind.open_errors.count(v.code), 1u) << expect::describe(v);
    }
    EXPECT_EQ(walk.bbs.isam_files_problem(open_mode(variant())), "");
  }
  std::printf("[fault walk %c] %s: %ld faults:", program_letter(variant()), kind.label, count);
  for (const auto& [name, n] : outcomes) std::printf(" %s x%ld;", name.c_str(), n);
  std::printf("\n");
}

// Each program's walk under its own name: TOBRAXM/FaultWalk.*/open_EIO,
// TOBRAXS/NormalRun.*/single.
std::string kind_name(const testing::TestParamInfo<FaultKind>& param) {
  return param.param.label;
}
INSTANTIATE_TEST_SUITE_P(TOBRAXM, NormalRun, testing::Values(EngineVariant::shared_access),
                         test_support::VariantName());
INSTANTIATE_TEST_SUITE_P(TOBRAXS, NormalRun, testing::Values(EngineVariant::single_user),
                         test_support::VariantName());
INSTANTIATE_TEST_SUITE_P(
    TOBRAXM, FaultWalk,
    testing::Combine(testing::Values(EngineVariant::shared_access), testing::ValuesIn(kFaultKinds)),
    test_support::name_cases(kind_name));
INSTANTIATE_TEST_SUITE_P(
    TOBRAXS, FaultWalk,
    testing::Combine(testing::Values(EngineVariant::single_user), testing::ValuesIn(kFaultKinds)),
    test_support::name_cases(kind_name));

}  // namespace
}  // namespace faults
