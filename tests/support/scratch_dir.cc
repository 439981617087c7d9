#include "tests/support/scratch_dir.h"

#include <unistd.h>  // access

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/os_env.h"

namespace test_support {

namespace fs = std::filesystem;

std::string scratch_parent(bool in_memory) {
  std::error_code ec;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0' && fs::is_directory(tmpdir, ec)) return tmpdir;
  if (in_memory && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path(ec).string();  // /tmp, or Windows' own
}

std::string make_scratch_dir(const std::string& prefix, const std::string& parent) {
  std::string pattern = (fs::path(parent) / (prefix + "-XXXXXX")).string();
  if (!make_unique_dir(pattern)) {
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
