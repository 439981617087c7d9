/*
 * Runs a program many times on several threads and sums up how the runs were judged. The threads
 * draw run numbers from one shared counter, and the number picks the caller. Each thread counts
 * into its own Tally, so no lock is needed, and run_readers merges them after joining. A plan with
 * zero runs takes a separate path without threads.
 */
#include "tests/live/readers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "tests/faults/expected_output.h"
#include "tests/live/population.h"

namespace live {

using expect::Outcome;

namespace {

constexpr std::chrono::seconds kRunLimit{20};  // a run still going then hangs
constexpr size_t kFailuresKept = 8;

// Adds a failure's details: whose record a wrong entry came from.
void name_the_record(expect::Verdict& v) {
  // Only an unexpected outcome that carries a From text can be traced to a stable user; a churn
  // user's text finds no match and adds nothing.
  if (v.outcome != Outcome::unexpected || v.from.empty()) return;
  const int other = stable_user_with_from(v.from);
  if (other >= 0) v.problem += " (stable user " + std::to_string(other) + "'s)";
}

void one_run(const LiveBbs& bbs, const ReaderPlan& plan, int reader, int k, Tally& tally) {
  const tools::User caller = stable_user(k);
  bbs.prepare(reader, caller);
  expect::Given given = bbs.given(reader, plan.letter, caller);
  // The date is taken before and after the run, so an entry written just before or just after
  // midnight matches one of them.
  given.dates.insert(expect::today());
  Spawned child(plan.program, bbs.args(reader), bbs.drive_c());
  const Spawned::Ended ended = child.finish(kRunLimit);
  given.dates.insert(expect::today());
  expect::Verdict v = expect::judge(bbs.finished(reader, ended), given);
  // Overrides the verdict, since files left by a run that hit the limit might still have looked
  // acceptable.
  if (ended.timed_out) {
    v.outcome = Outcome::unexpected;
    v.problem = "still running after " + std::to_string(kRunLimit.count()) + " s";
  }
  name_the_record(v);
  const bool entry = v.outcome == Outcome::own_entry || v.outcome == Outcome::not_found_entry;
  // A run fails if the judge reported a problem, if the plan does not allow the outcome, or if an
  // entry was written but the old content was not kept complete. The last is asked only of
  // outcomes that wrote an entry.
  const bool failed = !v.problem.empty() || plan.allowed.count(v.outcome) == 0 ||
                      (entry && !v.kept_complete);
  tally.add(v, caller_name(caller), failed);
}

void reader_loop(const LiveBbs& bbs, const ReaderPlan& plan, int reader,
                 std::atomic<long>& next, Tally& tally) {
  try {
    // Each increment hands out a number once, so exactly plan.runs runs are started unless readers
    // stop early. Run 14 goes to stable user 2.
    for (long k = next++; k < plan.runs; k = next++) {
      one_run(bbs, plan, reader, static_cast<int>(k % kStableUsers), tally);
    }
  } catch (const std::exception& e) {
    // An exception leaving a thread would end the whole process, so it is recorded as a failure
    // here. This reader stops, and the others take over the remaining numbers.
    ++tally.failures;
    tally.first_failures.push_back(std::string("reader stopped: ") + e.what());
  }
}

}  // namespace

void Tally::add(const expect::Verdict& verdict, const std::string& caller, bool failed) {
  ++runs;
  ++outcomes[expect::describe(verdict)];
  ++by_outcome[verdict.outcome];
  if (!failed) return;
  ++failures;
  if (first_failures.size() < kFailuresKept) {
    first_failures.push_back("caller " + caller + ": " + expect::describe(verdict));
  }
}

void Tally::merge(const Tally& other) {
  runs += other.runs;
  for (const auto& [name, n] : other.outcomes) outcomes[name] += n;
  for (const auto& [outcome, n] : other.by_outcome) by_outcome[outcome] += n;
  failures += other.failures;
  for (const std::string& f : other.first_failures) {
    // The limit holds across the merged tallies too, while failures still counts those whose text
    // is dropped.
    if (first_failures.size() < kFailuresKept) first_failures.push_back(f);
  }
}

long Tally::count(Outcome outcome) const {
  const auto it = by_outcome.find(outcome);
  return it == by_outcome.end() ? 0 : it->second;
}

std::string Tally::rates() const {
  std::string text = std::to_string(runs) + " runs:";
  for (const auto& [name, n] : outcomes) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f%%", runs == 0 ? 0.0 : 100.0 * n / runs);
    text += " " + name + " " + std::to_string(n) + " (" + rate + ");";
  }
  return text;
}

Tally run_readers(const LiveBbs& bbs, const ReaderPlan& plan) {
  Tally total;
  if (plan.runs == 0) {
    // Runs one after the other on the calling thread in reader 0's folders, so an exception here
    // goes to the caller and is not counted.
    for (int k = 0; k < kStableUsers; ++k) one_run(bbs, plan, 0, k, total);
    return total;
  }
  std::atomic<long> next{0};
  // Sized before any thread starts, because the threads hold references to the elements and a
  // growing vector would move them.
  std::vector<Tally> tallies(static_cast<size_t>(plan.readers));
  std::vector<std::thread> threads;
  for (int r = 0; r < plan.readers; ++r) {
    threads.emplace_back(reader_loop, std::cref(bbs), std::cref(plan), r, std::ref(next),
                         std::ref(tallies[static_cast<size_t>(r)]));
  }
  for (std::thread& t : threads) t.join();
  for (const Tally& t : tallies) total.merge(t);
  return total;
}

}  // namespace live
