// Damaged user file sets through the real programs. Every case of the table
// runs through TOBRAXM and TOBRAXS as child processes with a time limit; each
// run must end in the outcome the table names, and whatever the damage:
//   - no signal, no sanitizer report, no hang;
//   - the user set and the lock set keep every byte, apart from the mode word
//     at offset 8 of each file's own header, which the open may rewrite;
//   - the old bulletin pair stays byte for byte as it was unless the run ended
//     with status 0, and then both files are new and no scratch file is left.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tests/damage/bbs_site.h"
#include "tests/damage/damage_cases.h"
#include "tests/support/run_limited.h"

namespace damage {
namespace {

using test_support::LimitedRun;
using test_support::run_limited;

constexpr std::chrono::seconds kRunLimit{10};
constexpr size_t kModeWordAt = 8;
constexpr size_t kModeWordSize = 2;

struct Program {
  const char* label;
  const char* path;
  bool multi_node;
};
const Program kPrograms[] = {{"TOBRAXM", TOBRAXM_PATH, true}, {"TOBRAXS", TOBRAXS_PATH, false}};

// TOBRAXM opens the lock set first, as number 0, and the user set behind it.
int file_number(const Program& program, FileRole role) {
  const int base = program.multi_node ? 1 : 0;
  switch (role) {
    case FileRole::lock: return 0;
    case FileRole::data: return base;
    case FileRole::index: return base + 1;
  }
  return -1;
}

std::string old_plain() {
  const std::string rule(72, '=');
  return "\r\n Last 10 Callers" + std::string(47, ' ') + "01/02/99\r\n" + rule + "\r\n" +
         " Name                             From                      Total Calls\r\n" + rule +
         "\r\n OLD CALLER ONE                   Dallas, TX 17\r\n"
         " OLD CALLER TWO                   Reno, NV 3\r\n";
}
std::string old_twin() { return "\x1b[0;1;34m\r\n an out-of-date twin\r\n\x1b[0;37m"; }

std::string entry_line(const std::string& name, const std::string& from, long calls) {
  std::string padded = name;
  if (padded.size() < 32) padded.append(32 - padded.size(), ' ');
  return " " + padded + " " + from + " " + std::to_string(calls);
}

std::string caller_name(const tools::User& u) { return u.first + " " + u.last; }

// The sixth line of a plain bulletin: the newest entry.
std::string newest_entry(const std::string& plain) {
  size_t at = 0;
  for (int line = 0; line < 5 && at != std::string::npos; ++line) {
    at = plain.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  if (at == std::string::npos) return {};
  return plain.substr(at, plain.find("\r\n", at) - at);
}

std::string expected_text(const Program& program, const Expect& e, const Pristine& p) {
  char text[96];
  switch (e.outcome) {
    case Outcome::open_error:
      std::snprintf(text, sizeof text, "Could Not Open ISAM Files! Error %d, File %d", e.code,
                    file_number(program, e.file));
      return text;
    case Outcome::fatal:
      std::snprintf(text, sizeof text, "ISAM fatal error #%d.", e.code);
      return text;
    case Outcome::not_found: return entry_line(caller_name(p.users[p.caller]), "", 0);
    case Outcome::found:
      return entry_line(caller_name(p.users[p.caller]), p.users[e.user].from,
                        p.users[e.user].calls);
  }
  return {};
}

// The class of outcome a run reached, from its status, output and bulletin.
Outcome observed(const LimitedRun& run, const std::string& plain, const std::string& not_found) {
  if (run.exit_status == 0)
    return newest_entry(plain) == not_found ? Outcome::not_found : Outcome::found;
  if (run.out.find("ISAM fatal error #") != std::string::npos) return Outcome::fatal;
  return Outcome::open_error;
}

// Equal apart from the mode word of the file's own header.
bool same_but_mode_word(Bytes before, Bytes after) {
  if (before.size() != after.size()) return false;
  for (size_t i = kModeWordAt; i < kModeWordAt + kModeWordSize && i < before.size(); ++i) {
    before[i] = after[i] = 0;
  }
  return before == after;
}

class DamagedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = build_pristine(site_.host(""), pristine_);
    ASSERT_EQ(error, "");
  }

  // Runs one case through one program and checks everything the header
  // comment promises; returns the class of outcome seen.
  Outcome run_case(const DamageCase& c, const Program& program) {
    const Expect& e = program.multi_node ? c.multi : c.single;
    const std::string caller = caller_name(pristine_.users[pristine_.caller]);
    site_.lay_down(c.files, caller, old_plain(), old_twin());
    const LimitedRun run =
        run_limited(program.path, {"C:\\BBS\\NODE1", "C:\\BBS\\BLT10"},
                    {"TOBRAX_DRIVE_C=" + site_.drive_c()}, site_.drive_c(), kRunLimit);
    SCOPED_TRACE(std::string(program.label) + " on \"" + c.name + "\"; it printed:\n" + run.out);
    EXPECT_FALSE(run.timed_out) << "hung";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, "");

    const BbsFiles after = site_.read_set();
    EXPECT_TRUE(same_but_mode_word(c.files.dat, after.dat)) << "the data file changed";
    EXPECT_TRUE(same_but_mode_word(c.files.idx, after.idx)) << "the index file changed";
    EXPECT_TRUE(same_but_mode_word(c.files.lock, after.lock)) << "the lock file changed";

    const std::string plain = site_.read_text("BBS/BLT10");
    const std::string twin = site_.read_text("BBS/BLT10G");
    const std::string wanted = expected_text(program, e, pristine_);
    const Outcome seen = observed(run, plain, entry_line(caller, "", 0));
    EXPECT_STREQ(outcome_name(seen), outcome_name(e.outcome));
    if (e.outcome == Outcome::open_error || e.outcome == Outcome::fatal) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_TRUE(run.out.find(wanted) != std::string::npos) << "expected " << wanted;
      EXPECT_EQ(plain, old_plain()) << "the plain bulletin changed";
      EXPECT_EQ(twin, old_twin()) << "the twin changed";
    } else {
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(newest_entry(plain), wanted);
      EXPECT_NE(twin, old_twin()) << "the twin was not rewritten";
      const std::vector<std::string> expected_entries{"BLT10", "BLT10G", "DATA", "NODE1"};
      EXPECT_EQ(site_.bbs_entries(), expected_entries);
    }
    return seen;
  }

  BbsSite site_;
  Pristine pristine_;
};

TEST_F(DamagedFiles, EndInTheirOutcomeAndLeaveTheFilesAlone) {
  const std::vector<DamageCase> table = damage_table(pristine_);
  std::map<Outcome, int> outcomes;
  int runs = 0;
  for (const DamageCase& c : table) {
    for (const Program& program : kPrograms) {
      ++outcomes[run_case(c, program)];
      ++runs;
    }
  }
  std::printf(
      "damaged files: %zu cases, %d runs: %d open error, %d not found, %d found, %d fatal stop\n",
      table.size(), runs, outcomes[Outcome::open_error], outcomes[Outcome::not_found],
      outcomes[Outcome::found], outcomes[Outcome::fatal]);
}

// The cases whose files are sound to tobrax-inspect check: it reads the user
// file set alone, and an entry naming a record marked deleted is a note (a
// record another node deletes is indexed until it is unlinked).
const std::set<std::string> kSoundToCheck = {
    "sound set", "lock file cut at 0", "lock file cut inside its header",
    "caller's record marked deleted"};

// check's status for a case: 2 when the files do not open (as in TOBRAXS,
// whose file numbers it reports), 0 for the sound ones, else 1.
int expected_check_status(const DamageCase& c) {
  if (c.single.outcome == Outcome::open_error) return 2;
  return kSoundToCheck.count(c.name) != 0 ? 0 : 1;
}

TEST_F(DamagedFiles, CheckReportsEachDamageAndLeavesEveryByteAlone) {
  const Program tobraxs = kPrograms[1];
  std::map<int, int> statuses;
  for (const DamageCase& c : damage_table(pristine_)) {
    site_.lay_down(c.files, caller_name(pristine_.users[pristine_.caller]), old_plain(),
                   old_twin());
    const LimitedRun run =
        run_limited(TOBRAX_INSPECT_PATH, {"check", "C:\\BBS\\DATA\\USERS"},
                    {"TOBRAX_DRIVE_C=" + site_.drive_c()}, site_.drive_c(), kRunLimit);
    SCOPED_TRACE("check on \"" + c.name + "\"; it printed:\n" + run.out + run.err);
    EXPECT_FALSE(run.timed_out) << "hung";
    EXPECT_EQ(run.signal, 0);
    const int wanted = expected_check_status(c);
    EXPECT_EQ(run.exit_status, wanted);
    ++statuses[run.exit_status];
    if (wanted == 2) {
      EXPECT_NE(run.err.find(expected_text(tobraxs, c.single, pristine_)), std::string::npos);
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find(wanted == 0 ? "sound: no damage found" : "DAMAGED: "),
                std::string::npos);
    }
    const BbsFiles after = site_.read_set();
    EXPECT_TRUE(c.files.dat == after.dat) << "the data file changed";
    EXPECT_TRUE(c.files.idx == after.idx) << "the index file changed";
  }
  std::printf("check on the damaged files: %d sound, %d damaged, %d not opened\n", statuses[0],
              statuses[1], statuses[2]);
}

}  // namespace
}  // namespace damage
