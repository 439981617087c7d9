// The lock file that a run keeps beside a plain bulletin,
// ".<name>.tobrax-lock". It is created by the first run and stays by design,
// so listings of what a run leaves behind pass over it; the tests of the
// lock look for it by name.
#pragma once

#include <string>

namespace expected {

inline std::string lock_file_name(const std::string& plain_name) {
  return "." + plain_name + ".tobrax-lock";
}

inline bool is_lock_file(const std::string& name) {
  static const std::string kEnding = ".tobrax-lock";
  return name.size() > kEnding.size() + 1 && name[0] == '.' &&
         name.compare(name.size() - kEnding.size(), kEnding.size(), kEnding) == 0;
}

}  // namespace expected
