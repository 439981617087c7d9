// The environment of a child process: what run_limited's env entries do to
// the test's own variables, the same on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Whether the inherited variable entry ("NAME=value") is replaced or left
// out by the entries of extra ("NAME=value" replaces NAME, "PREFIX*" leaves
// out every name starting with PREFIX).
inline bool environment_replaces(const std::vector<std::string>& extra,
                                 std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  for (const std::string& x : extra) {
    const std::string_view e = x;
    if (!e.empty() && e.back() == '*') {
      if (name.substr(0, e.size() - 1) == e.substr(0, e.size() - 1)) return true;
    } else if (e.substr(0, e.find('=')) == name) {
      return true;
    }
  }
  return false;
}

}  // namespace test_support
