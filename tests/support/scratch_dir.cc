#include "tests/support/scratch_dir.h"

#include <stdlib.h>  // mkdtemp
#include <unistd.h>  // access

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

std::string scratch_parent(bool in_memory) {
  std::error_code ec;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0' && fs::is_directory(tmpdir, ec)) return tmpdir;
  if (in_memory && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return "/tmp";
}

std::string make_scratch_dir(const std::string& prefix, const std::string& parent) {
  std::string pattern = parent;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory " + pattern + ": " +
                             std::strerror(errno));
  }
  return pattern;
}

void remove_scratch_dir(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace test_support
