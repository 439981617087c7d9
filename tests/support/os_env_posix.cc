/*
 * Thin wrappers over the POSIX calls, with open files counted through /proc.
 */
#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include "tests/support/os_env.h"

namespace test_support {

void set_env(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void unset_env(const char* name) { unsetenv(name); }

bool make_unique_dir(std::string& pattern) { return mkdtemp(pattern.data()) != nullptr; }

bool sharing_enforced() { return false; }

long open_file_count() {
  // The listing's own descriptor is in the count too, on each call alike, so compare two counts
  // rather than read one alone. A failed listing gives -1.
  std::error_code ec;
  long count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++count;
  }
  return ec ? -1 : count;
}

std::tm local_time(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace test_support
