// The account the sysop tools run as in the tests, on POSIX: nobody, through
// setpriv, when the tests run as root.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/tools/node_site.h"

namespace tools_test {

namespace fs = std::filesystem;

bool tests_run_as_root() { return geteuid() == 0; }

std::vector<std::string> account_command(const std::vector<std::string>& argv) {
  if (!tests_run_as_root()) return argv;
  const std::string id = std::to_string(kToolUid);
  std::vector<std::string> wrapped{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                   "--clear-groups", "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

void give_to_account(const std::string& path) {
  if (!tests_run_as_root()) return;
  if (lchown(path.c_str(), kToolUid, kToolUid) != 0) throw std::runtime_error("chown " + path);
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (lchown(entry.path().c_str(), kToolUid, kToolUid) != 0) {
      throw std::runtime_error("chown " + entry.path().string());
    }
  }
}

}  // namespace tools_test
