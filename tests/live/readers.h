// Readers beside the writing node: a fixed number of threads, each running
// one program (TOBRAXM or TOBRAXS) after the other with the next stable user
// as its caller and a fresh old bulletin pair, until together they have made
// the runs asked for. Every run is judged and counted.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/outcome.h"
#include "tests/live/live_bbs.h"

namespace live {

struct ReaderPlan {
  std::string program;  // path of the executable
  char letter = 'M';
  int readers = 4;
  long runs = 0;                     // 0: each stable user once, in turn
  std::set<expect::Outcome> allowed;      // outcomes that are no failure
};

struct Tally {
  long runs = 0;
  std::map<std::string, long> outcomes;  // by described outcome
  long failures = 0;
  std::vector<std::string> first_failures;  // a few, described

  void add(const expect::Verdict& verdict, const std::string& caller, bool failed);
  void merge(const Tally& other);
  long count(expect::Outcome outcome) const;
  // "N runs: <outcome> n (p%); ..."
  std::string rates() const;

  std::map<expect::Outcome, long> by_outcome;
};

Tally run_readers(const LiveBbs& bbs, const ReaderPlan& plan);

}  // namespace live
