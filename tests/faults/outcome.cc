/*
 * Classifies a run in stages, each relying on the one before: a proper exit, the banner, the
 * message after it, the exit status, the bulletin pair and last the directory listing. The message
 * alone settles the failures, but a run that succeeds prints nothing more, so its outcome starts
 * as own_entry and is refined from the pair on disk. A Verdict can carry a recognised outcome and
 * still have a problem; callers must look at both.
 */
#include "tests/faults/outcome.h"

#include <cstdio>

#include "tests/faults/expected_output.h"

namespace expect {

namespace {

struct Message {
  Outcome outcome = Outcome::unexpected;
  int code = 0;
  int file = 0;
};

// What follows the banner on standard output names the outcome.
Message read_message(const std::string& text) {
  // sscanf only fetches the numbers: it ignores trailing text and is lax about white space. Each
  // message is therefore composed again from those numbers and compared whole. A message that
  // fails this comparison stays unexpected, though code may already be filled in.
  Message m;
  if (text.empty()) {
    m.outcome = Outcome::own_entry;  // or another status-0 outcome
  } else if (text == out_file_error()) {
    m.outcome = Outcome::out_file_error;
  } else if (text == config_failure("QORBBS.CNF") ||
             text == config_failure("QORMENU.CNF")) {
    m.outcome = Outcome::config_unopened;
  } else if (std::sscanf(text.c_str(),
                         "\n\n\aCould Not Open ISAM Files! Error %d, File %d",
                         &m.code, &m.file) == 2 &&
             text == open_failure(m.code, m.file)) {
    m.outcome = Outcome::open_failed;
  } else if (std::sscanf(text.c_str(), "\nISAM fatal error #%d.", &m.code) == 1 &&
             text == fatal_message(m.code)) {
    m.outcome = Outcome::fatal_stop;
  }
  return m;
}

// The exists flags matter because a missing file is handed over as empty bytes.
bool old_pair_kept(const Finished& run, const Given& given) {
  return run.plain_exists && run.twin_exists && run.plain == given.old_plain &&
         run.twin == given.old_twin;
}

// A failed configuration open exits with the errno value, so any nonzero status passes here; the
// fault walk compares it with the injected error. The default serves silent runs, which arrive as
// own_entry whatever they turn out to be later.
bool status_fits(Outcome outcome, int status) {
  switch (outcome) {
    case Outcome::open_failed:
    case Outcome::fatal_stop:
      return status == 1;
    case Outcome::config_unopened:
      return status != 0;
    case Outcome::out_file_error:
      return status == 255;
    default:
      return status == 0;
  }
}

// A status-0 run that wrote: the pair must be whole and tell one entry.
void judge_new_pair(const Finished& run, const Given& given, Verdict& v) {
  NewPair pair;
  if (!run.plain_exists || !run.twin_exists ||
      !parse_new_pair(run.plain, run.twin, given.caller, pair)) {
    v.outcome = Outcome::unexpected;
    v.problem = "the bulletin pair is neither the old pair nor a whole new pair";
    return;
  }
  v.from = pair.from;
  v.calls = pair.calls;
  // If seven of nine old lines were kept, kept_complete is false and kept_prefix true. That is no
  // problem at this point; the test decides whether the fault may shorten the list. An empty kept
  // text also counts as a prefix.
  v.kept_complete = pair.kept == given.old_kept;
  v.kept_prefix = starts_with(given.old_kept, pair.kept);
  if (given.dates.count(pair.date) == 0) {
    v.problem = "the new pair is dated " + pair.date;
  } else if (!v.kept_prefix) {
    v.problem = "the new pair keeps lines the old bulletin did not have";
  }
  if (pair.from == given.own_from && pair.calls == given.own_calls) {
    v.outcome = Outcome::own_entry;
  } else if (pair.from.empty() && pair.calls == 0) {
    v.outcome = Outcome::not_found_entry;
  } else {
    // This replaces a problem already noted for the date or the kept lines, as a wrong entry says
    // more about the run.
    v.outcome = Outcome::unexpected;
    v.problem = "the entry shows From \"" + pair.from + "\" and " +
                std::to_string(pair.calls) + " calls, not the caller's";
  }
}

}  // namespace

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::own_entry: return "own entry";
    case Outcome::not_found_entry: return "not-found entry";
    case Outcome::nothing_written: return "nothing written";
    case Outcome::open_failed: return "could not open";
    case Outcome::fatal_stop: return "fatal stop";
    case Outcome::config_unopened: return "unable to open config";
    case Outcome::out_file_error: return "out file error";
    default: return "unexpected";
  }
}

Verdict judge(const Finished& run, const Given& given) {
  Verdict v;
  if (!run.exited) {
    // A child killed at the time limit ends here too, with outcome still unexpected.
    v.problem = "ended by signal " + std::to_string(run.status);
    return v;
  }
  const std::string head = banner(given.letter);
  if (!starts_with(run.out, head)) {
    v.problem = "standard output does not start with the banner";
    return v;
  }
  const Message m = read_message(run.out.substr(head.size()));
  v.outcome = m.outcome;
  // The configuration message carries no number, so the exit status takes its place.
  v.code = m.outcome == Outcome::config_unopened ? run.status : m.code;
  v.file = m.file;
  if (m.outcome == Outcome::unexpected) {
    v.problem = "unknown message after the banner";
    return v;
  }
  if (!status_fits(m.outcome, run.status)) {
    v.problem = "exit status " + std::to_string(run.status) + " with this message";
  } else if (m.outcome != Outcome::own_entry) {
    // Every outcome with a failure message must leave both old files untouched.
    if (!old_pair_kept(run, given)) v.problem = "the old bulletin pair changed";
  } else if (old_pair_kept(run, given)) {
    // Silence with the old pair intact means the program chose not to write.
    v.outcome = Outcome::nothing_written;
  } else {
    judge_new_pair(run, given, v);
  }
  // Compared only while nothing else is wrong, so that the first problem is the one reported. Both
  // lists must be in the same sorted order, since the vectors are compared element by element.
  if (v.problem.empty() && run.listing != given.listing) {
    std::string names;
    for (const std::string& name : run.listing) names += " " + name;
    v.problem = "the bulletins' directory holds:" + names;
  }
  return v;
}

// The fault walk also uses this text as a key to count equal results, so differing details give
// separate counts.
std::string describe(const Verdict& v) {
  std::string text = outcome_name(v.outcome);
  switch (v.outcome) {
    case Outcome::open_failed:
      text += " (error " + std::to_string(v.code) + ", file " +
              std::to_string(v.file) + ")";
      break;
    case Outcome::fatal_stop:
      text += " #" + std::to_string(v.code);
      break;
    case Outcome::config_unopened:
      text += " (status " + std::to_string(v.code) + ")";
      break;
    case Outcome::own_entry:
    case Outcome::not_found_entry:
      if (!v.kept_complete) text += " (kept lines cut short)";
      break;
    default:
      break;
  }
  if (!v.problem.empty()) text += ": " + v.problem;
  return text;
}

}  // namespace expect
