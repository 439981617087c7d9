// Programs started and steered by the test while they run (POSIX: through
// their standard input and a pipe of their own).
#include <memory>

#include "tests/support/site.h"
#include "tests/support/started.h"

namespace app_test {

std::unique_ptr<Started> Site::start(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& extra_env) const {
  return std::make_unique<Started>(program, args, drive_c(), root(), extra_env);
}

}  // namespace app_test
