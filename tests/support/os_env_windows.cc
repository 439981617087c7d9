/*
 * Windows counterparts of the POSIX helpers, with mkdtemp's behaviour built by hand from random
 * names.
 */
#include <windows.h>

#include <cstdlib>
#include <random>

#include "tests/support/os_env.h"

namespace test_support {

void set_env(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

// An empty value removes the variable from the C runtime's environment.
void unset_env(const char* name) { _putenv_s(name, ""); }

bool make_unique_dir(std::string& pattern) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // A pattern under six characters wraps this value around, so the size test below must come
  // before compare uses it.
  const size_t at = pattern.size() - 6;
  if (pattern.size() < 6 || pattern.compare(at, 6, "XXXXXX") != 0) return false;
  std::random_device seed;
  std::mt19937 random(seed() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // 36 is 26 letters and 10 digits, leaving out the array's closing NUL. The caller's pattern is
    // overwritten even when no directory gets made.
    for (size_t i = at; i < pattern.size(); ++i) pattern[i] = kLetters[random() % 36];
    if (CreateDirectoryA(pattern.c_str(), nullptr)) return true;
    // Only a name already taken is worth another draw; other errors, such as a missing parent, end
    // the search.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool sharing_enforced() { return true; }

long open_file_count() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<long>(count) : -1;
}

std::tm local_time(std::time_t now) {
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace test_support
