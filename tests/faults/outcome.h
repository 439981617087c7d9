// Sorting one finished run of TOBRAXM or TOBRAXS into the ways a run may
// end, and checking that its console output, exit status and bulletin pair
// agree with each other: a run that fails leaves the old pair byte for byte;
// a run that writes leaves a complete new pair, both files of it telling the
// same entry and the same kept lines, and no stray file beside them.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace expect {

enum class Outcome {
  own_entry,        // 0: new pair, the caller's own From and Total Calls
  not_found_entry,  // 0: new pair, empty From and 0 calls
  nothing_written,  // 0: old pair kept (the caller "already heads" it)
  open_failed,      // 1: Could Not Open ISAM Files! Error e, File f
  fatal_stop,       // 1: ISAM fatal error #n.
  config_unopened,  // errno: Unable to Open QORBBS.CNF / QORMENU.CNF
  out_file_error,   // 255: Error Opening Out File!
  unexpected,       // none of these, or not consistent with itself
  count
};
inline constexpr int kOutcomeCount = static_cast<int>(Outcome::count);
const char* outcome_name(Outcome outcome);

// What a run left behind.
struct Finished {
  bool exited = false;  // by exit, not by a signal
  int status = -1;      // exit status, or the signal number
  std::string out;      // standard output
  bool plain_exists = false;
  bool twin_exists = false;
  std::string plain;
  std::string twin;
  std::vector<std::string> listing;  // the bulletins' directory, sorted
};

// What the run was given.
struct Given {
  char letter = 'M';
  std::string caller;
  std::string own_from;
  long own_calls = 0;
  std::string old_plain;
  std::string old_twin;
  std::string old_kept;          // the lines a new pair keeps
  std::set<std::string> dates;   // the dates the run may have seen
  std::vector<std::string> listing;  // the directory as it must stay
};

struct Verdict {
  Outcome outcome = Outcome::unexpected;
  std::string problem;  // empty when the run is consistent with its outcome
  int code = 0;         // open_failed: the error; fatal_stop: the number;
                        // config_unopened: the exit status
  int file = 0;         // open_failed: the file number
  std::string from;     // a new pair's entry
  long calls = 0;
  bool kept_complete = false;  // a new pair kept every old line
  bool kept_prefix = false;    // a new pair kept a beginning of them
};

Verdict judge(const Finished& run, const Given& given);

// The outcome and its details in one line, for reports.
std::string describe(const Verdict& verdict);

}  // namespace expect
