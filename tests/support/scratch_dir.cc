/*
 * Makes uniquely named directories for tests, removes them again, and turns slash paths into DOS
 * ones. scratch_parent picks the place, make_scratch_dir creates the directory there, and
 * ScratchDir ties creation to its constructors and removal to its destructor. With a drive letter
 * it also publishes the path in an environment variable, which the destructor unsets.
 */
#include "tests/support/scratch_dir.h"

#include <unistd.h>  // access

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/support/os_env.h"

namespace test_support {

namespace fs = std::filesystem;

std::string scratch_parent(bool in_memory) {
  // The error code keeps the filesystem calls from throwing; an unset, empty or non-directory
  // TMPDIR falls through to the next choice.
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
  // remove_all cannot list or empty a directory without the owner's rights, so the top one gets
  // them back first; errors are dropped because a destructor calls this.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

std::string dos(std::string_view relative, char letter) {
  std::string path = std::string(1, letter) + ":\\" + std::string(relative);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

namespace {

std::string drive_variable(char letter) { return std::string("TOBRAX_DRIVE_") + letter; }

}  // namespace

}  // namespace test_support

ScratchDir::ScratchDir(const std::string& prefix, const std::string& parent)
    : path_(test_support::make_scratch_dir(prefix, parent)) {}

ScratchDir::ScratchDir(const std::string& prefix, char drive_letter)
    : path_(test_support::make_scratch_dir(prefix)), drive_letter_(drive_letter) {
  test_support::set_env(test_support::drive_variable(drive_letter_).c_str(), path_);
}

ScratchDir::~ScratchDir() {
  test_support::remove_scratch_dir(path_);
  if (drive_letter_ != 0) test_support::unset_env(test_support::drive_variable(drive_letter_).c_str());
}
