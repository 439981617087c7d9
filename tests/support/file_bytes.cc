/*
 * The writers all end in the char version of try_write_bytes, which reports failure as false; the
 * write_bytes pair turns that into an exception.
 */
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace test_support {

namespace fs = std::filesystem;

bool try_write_bytes(const std::string& path, std::span<const char> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty span may hold a null pointer, so fwrite is passed over; the file is still created or
  // truncated.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs after a short write too, and its result counts because
  // buffered bytes may fail only then.
  return std::fclose(f) == 0 && written;
}

bool try_write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  return try_write_bytes(
      path, std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_bytes(const std::string& path, std::string_view bytes) {
  if (!try_write_bytes(path, std::span<const char>(bytes.data(), bytes.size()))) {
    throw std::runtime_error("cannot write " + path);
  }
}

void write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  if (!try_write_bytes(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void make_dir(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(directory, ec)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
