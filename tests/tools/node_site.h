// A BBS on disk for the sysop tools' tests: drive C's folder holding
// BBS\NODE1 (QORBBS.CNF, QORMENU.CNF) and BBS\DATA (USERS.DAT, USERS.IDX,
// DUMMYLOK.DAT), built by the project's builder; a bin folder with copies of
// tobrax-run, TOBRAXM and TOBRAXS side by side, as the package installs them;
// an etc folder for the node settings; and a runner that captures standard
// output, then standard error. When the tests run as root (as CI does), the
// drive's folder belongs to the unprivileged account nobody, and the tools
// run as that account (setpriv), as the service manager would run them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/bbs_on_disk.h"
#include "tests/support/run_program.h"

namespace tools_test {

// A tool's run as a program's (its status, 128 + the signal when killed),
// with out holding its standard output, then its standard error.
using ToolRun = app_test::RunResult;

// Runs program with args (without argv[0]) and the environment env on top
// of the test's own, with every TOBRAX_ variable of the test removed first.
// A name ending in "*" (with any value) leaves out every variable of the
// test's own that starts with the rest of it.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});

// What systemd-escape --path makes of a host path: the node's instance.
std::string instance_of(const std::string& path);

// The account the tools run as when the tests run as root.
inline constexpr unsigned kToolUid = 65534;
bool tests_run_as_root();
// The command line that runs argv (argv[0] the program) as kToolUid when
// the tests run as root (setpriv, no supplementary groups), else argv.
std::vector<std::string> account_command(const std::vector<std::string>& argv);
// run_tool as kToolUid when the tests run as root (setpriv, no
// supplementary groups), else as the test's own user.
ToolRun run_as_account(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});
// Gives path and everything below it to kToolUid (when root).
void give_to_account(const std::string& path);

class NodeSite : public test_support::BbsOnDisk {
 public:
  NodeSite();

  std::string node_dir() const { return host("BBS/NODE1"); }
  std::string etc() const { return root() + "/etc"; }
  std::string bin(const std::string& program) const { return root() + "/bin/" + program; }

  void write(const std::string& path, const std::string& bytes) const;
  std::string read(const std::string& path) const;
  // Every file below the root with its bytes.
  std::map<std::string, std::string> snapshot() const;
};

// A BBS of eight nodes sharing one user file and one bulletin, for the
// watcher's tests: node 1 is the fixture's own BBS\NODE1, the others have a
// blank in their folder's name ("BBS/NODE 2"); the caller of node i has
// 10 + i calls, from "Town i+1".
inline constexpr int kEightNodes = 8;
extern const char* const kEightCallers[kEightNodes];
std::string eight_node_name(int i);
class EightNodeSite : public NodeSite {
 public:
  EightNodeSite();
};

}  // namespace tools_test
