#include <stdlib.h>
#include <time.h>

#include "tests/support/os_env.h"

namespace test_support {

void set_env(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void unset_env(const char* name) { unsetenv(name); }

bool make_unique_dir(std::string& pattern) { return mkdtemp(pattern.data()) != nullptr; }

std::tm local_time(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace test_support
