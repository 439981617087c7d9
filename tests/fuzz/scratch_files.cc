/*
 * Gives the harnesses one scratch directory per process and small file helpers. The first
 * scratch_dir call makes the directory and registers its removal at exit; later calls return the
 * same name. The helpers here that use std::filesystem directly pass an error_code, so a missing
 * directory lists as empty and a failed removal or creation goes unreported.
 */
#include "tests/fuzz/scratch_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "tests/support/scratch_dir.h"
#include "tests/support/file_bytes.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Base names of a file set hold 59 characters; a long temporary directory
// would leave no room, so /tmp stands in for one.
constexpr size_t kLongestParent = 32;

// A parent of 32 characters is kept, one of 33 gives way to /tmp.
std::string parent() {
  const std::string chosen = test_support::scratch_parent(true);
  return chosen.size() > kLongestParent ? "/tmp" : chosen;
}

// Empty until the directory is made, which is how scratch_dir knows its first call. It lives at
// file level because an atexit handler takes no arguments.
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
  return test_support::try_write_bytes(path, bytes);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  return test_support::read_bytes_or<std::vector<uint8_t>>(path, {});
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

void remove_file(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A failure shows only when something is later written there.
void make_directory(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

std::vector<std::string> names_in(const std::string& directory) {
  return test_support::names_in(directory);
}

std::vector<std::string> input_files_in(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(directory, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name[0] != '.' && e.path().extension() != ".md") {
      files.push_back(e.path().string());
    }
  }
  // Directory order is unspecified; sorting makes a replay take its inputs in the same order every
  // time.
  std::sort(files.begin(), files.end());
  return files;
}

// Each part is sorted, the whole is not: every seed comes before the first kept input.
std::vector<std::string> seeds_and_kept_inputs(const std::string& seeds, const std::string& kept) {
  std::vector<std::string> inputs = input_files_in(seeds);
  for (std::string& file : input_files_in(kept)) inputs.push_back(std::move(file));
  return inputs;
}

}  // namespace fuzz
