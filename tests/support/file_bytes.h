// Whole files in and out for the tests: the bytes a test lays down and the
// bytes it compares afterwards, and the folders they sit in.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Every byte of path, as a std::string or a byte vector; nothing when it
// cannot be opened.
template <class Bytes = std::string>
std::optional<Bytes> try_read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every byte of path; throws std::runtime_error when it cannot be opened.
template <class Bytes = std::string>
Bytes read_bytes(const std::string& path) {
  std::optional<Bytes> bytes = try_read_bytes<Bytes>(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return std::move(*bytes);
}

// Every byte of path; missing when it cannot be opened.
template <class Bytes = std::string>
Bytes read_bytes_or(const std::string& path, Bytes missing) {
  return try_read_bytes<Bytes>(path).value_or(std::move(missing));
}

// Creates or truncates path with bytes; false when that failed.
bool try_write_bytes(const std::string& path, std::span<const char> bytes);
bool try_write_bytes(const std::string& path, std::span<const uint8_t> bytes);
// The same; throws std::runtime_error when it failed.
void write_bytes(const std::string& path, std::string_view bytes);
void write_bytes(const std::string& path, std::span<const uint8_t> bytes);

// Makes path and the folders above it.
void make_dir(const std::string& path);
// Names in a folder, sorted, without "." and ".."; none when it cannot be
// read.
std::vector<std::string> names_in(const std::string& directory);

}  // namespace test_support
