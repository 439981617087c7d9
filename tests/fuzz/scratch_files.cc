#include "tests/fuzz/scratch_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Base names of a file set hold 59 characters; a long temporary directory
// would leave no room, so /tmp stands in for one.
constexpr size_t kLongestParent = 32;

std::string parent() {
  const std::string chosen = test_support::scratch_parent(true);
  return chosen.size() > kLongestParent ? "/tmp" : chosen;
}

std::string made_dir;

void remove_scratch() {
  test_support::remove_scratch_dir(made_dir);
}

}  // namespace

const std::string& scratch_dir() {
  if (made_dir.empty()) {
    made_dir = test_support::make_scratch_dir("tobrax-fuzz-" + std::to_string(getpid()), parent());
    std::atexit(remove_scratch);
  }
  return made_dir;
}

bool write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[8192];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void remove_file(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

void make_directory(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(directory, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> input_files_in(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(directory, ec)) {
    if (e.is_regular_file() && e.path().extension() != ".md") {
      files.push_back(e.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace fuzz
