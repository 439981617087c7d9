// The account the sysop tools run as in the tests, on Windows: the test's
// own (Windows has no root to step down from).
#include "tests/tools/node_site.h"

namespace tools_test {

bool tests_run_as_root() { return false; }

std::vector<std::string> account_command(const std::vector<std::string>& argv) { return argv; }

void give_to_account(const std::string&) {}

}  // namespace tools_test
