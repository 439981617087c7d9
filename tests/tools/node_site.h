// A BBS on disk for the sysop tools' tests: drive C's folder holding
// BBS\NODE1 (QORBBS.CNF, QORMENU.CNF) and BBS\DATA (USERS.DAT, USERS.IDX,
// DUMMYLOK.DAT), built by the project's builder; a bin folder with copies of
// tobrax-run, TOBRAXM and TOBRAXS side by side, as the package installs them;
// an etc folder for the node settings; and a runner that captures standard
// output, then standard error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tools_test {

struct ToolRun {
  int status = -1;
  std::string out;  // standard output, then standard error
};

// Runs program with args (without argv[0]) and the environment env on top
// of the test's own, with every TOBRAX_ variable of the test removed first.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});

class NodeSite {
 public:
  NodeSite();
  ~NodeSite();
  NodeSite(const NodeSite&) = delete;
  NodeSite& operator=(const NodeSite&) = delete;

  const std::string& root() const { return root_; }
  std::string drive_c() const { return root_ + "/C"; }
  std::string node_dir() const { return root_ + "/C/BBS/NODE1"; }
  std::string etc() const { return root_ + "/etc"; }
  std::string bin(const std::string& program) const { return root_ + "/bin/" + program; }

  void write(const std::string& path, const std::string& bytes) const;
  std::string read(const std::string& path) const;
  // Every file below the root with its bytes.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string root_;
};

}  // namespace tools_test
