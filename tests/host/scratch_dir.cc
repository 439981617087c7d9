/*
 * Gives a test a temporary directory that the host layer sees as drive T:, along with helpers to
 * fill and inspect it. The link is the environment variable TOBRAX_DRIVE_T, set on construction
 * and removed on destruction; as it is shared by the process, only one directory can be mapped at
 * a time. Tests name a file through dos() for the code under test and through host() for the
 * helpers.
 */
#include "tests/host/scratch_dir.h"

#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace host_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : path_(test_support::make_scratch_dir("tobrax-host")) {
  setenv("TOBRAX_DRIVE_T", path_.c_str(), 1);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken away the directory's permissions, which would block its removal. The
  // error_code form keeps the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  test_support::remove_scratch_dir(path_);
  unsetenv("TOBRAX_DRIVE_T");
}

std::string ScratchDir::host(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string dos(std::string_view relative) {
  std::string path = "T:\\" + std::string(relative);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void make_dir(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting lets tests compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace host_test
