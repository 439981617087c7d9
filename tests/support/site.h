// One BBS laid out on disk for an end-to-end run: drive C's directory in a
// fresh temporary directory, holding
//   BBS\NODE1\QORBBS.CNF, QORMENU.CNF   the node directory
//   BBS\DATA\USERS.DAT, USERS.IDX      the user file set
//   BBS\DATA\DUMMYLOK.DAT              the lock file set
//   BBS\BLT10, BLT10G                  the bulletin pair
// all written by the project's own builder, and the runs of TOBRAXM and
// TOBRAXS on it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/bbs_on_disk.h"
#include "tests/support/run_program.h"
#include "tests/support/expected_bulletin.h"
#include "tests/support/lock_file_name.h"
#include "tools/userset_builder.h"

namespace app_test {

class Started;  // started.h (POSIX)

struct Build {
  const char* label;
  const char* program;  // path of the executable
  char letter;          // of the banner
  bool multi_node;      // TOBRAXM: opens the lock file set first
};

// Test parameters print as their labels.
inline void PrintTo(const Build& build, std::ostream* os) { *os << build.label; }

extern const Build kTobraxM;
extern const Build kTobraxS;
inline const Build kBuilds[] = {kTobraxM, kTobraxS};

// The users of the standard user file.
std::vector<tools::User> standard_users();

// The node directory and the plain bulletin of the standard site.
inline const std::vector<std::string> kStandardArgs = {"C:\\BBS\\NODE1", "C:\\BBS\\BLT10"};

class Site : public test_support::BbsOnDisk {
 public:
  Site();

  // Node configuration, user file set and lock file set as a running BBS has
  // them, with caller as the node's last caller.
  void build_standard(const std::string& caller = "JOHN SMITH");

  void write_node_configs(const std::string& user_file_name,
                          const std::string& data_directory,
                          const std::string& caller);
  void build_user_set(const std::string& base_name,
                      const std::vector<tools::User>& users,
                      const tools::UsersetOptions& options = {});

  // Host paths under drive C; dos names use backslashes ("BBS\DATA\X").
  std::string host_path(const std::string& dos_name) const { return host(dos_name); }
  void write_file(const std::string& dos_name, const std::string& bytes) const;
  std::string read_file(const std::string& dos_name) const;
  bool exists(const std::string& dos_name) const;
  void remove(const std::string& dos_name) const;
  void make_directory(const std::string& dos_name) const;
  void patch(const std::string& dos_name, size_t offset,
             const std::string& bytes) const;
  // Names in a directory, sorted, without the bulletin lock files.
  std::vector<std::string> list(const std::string& dos_name) const;

  // Runs the program with the node directory and the bulletin path, and
  // the settings in extra_env ("NAME=value").
  RunResult run(const Build& build,
                const std::vector<std::string>& args = kStandardArgs,
                const std::vector<std::string>& extra_env = {}) const;
  // Starts a program of this tree on the site without waiting for it.
  std::unique_ptr<Started> start(const std::string& program,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& extra_env = {}) const;

  // Runs the program with the standard arguments under a wrapper command
  // (the wrapper's path, then its arguments), such as a tracer that makes
  // one system call fail.
  RunResult run_under(const std::vector<std::string>& wrapper, const Build& build) const;
};

// ---------------------------------------------------------------------------
// Expected output.

std::string banner(const Build& build);
std::string usage(const Build& build);
// The bulletin pair and the open failure, byte for byte.
using expected::ansi_bulletin;
using expected::entry_line;
using expected::open_failure;
using expected::out_file_error;
using expected::plain_bulletin;
using expected::today;



// JOHN SMITH's entry, as the standard user file has him.
std::string john_smith_entry();

// The five heading lines of an old bulletin, CR LF ended.
std::string old_heading();
// An old entry line " OLD CALLER k ...", CR LF ended.
std::string old_entry(int k);
std::string old_entries(int from, int to);

}  // namespace app_test
