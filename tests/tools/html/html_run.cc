#include "tests/tools/html/html_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/expected_bulletin.h"
#include "tests/support/file_bytes.h"

namespace html_test {

test_support::LimitedRun run_html(const std::vector<std::string>& args) {
  test_support::LimitedRun run = test_support::run_limited(TOBRAX_HTML_PATH, args, {"TOBRAX_*"},
                                                           "", std::chrono::seconds(60));
  // Messages end their lines as the platform's C runtime does (CR LF on
  // Windows); the page on standard output keeps its bytes everywhere.
  std::string err;
  for (size_t i = 0; i < run.err.size(); ++i) {
    if (!(run.err[i] == '\r' && i + 1 < run.err.size() && run.err[i + 1] == '\n')) {
      err += run.err[i];
    }
  }
  run.err = err;
  return run;
}

void write_file(const std::string& path, const std::string& bytes) {
  test_support::write_bytes(path, bytes);
}

std::string read_file(const std::string& path) {
  return test_support::read_bytes_or<std::string>(path, "(missing)");
}

std::vector<std::string> names_in(const std::string& directory) {
  return test_support::names_in(directory);
}

namespace {

std::string between(const std::string& page, const std::string& open,
                    const std::string& close) {
  const size_t start = page.find(open);
  if (start == std::string::npos) return "";
  const size_t end = page.find(close, start + open.size());
  if (end == std::string::npos) return "";
  return page.substr(start + open.size(), end - start - open.size());
}

}  // namespace

std::string pre_of(const std::string& page) { return between(page, "<pre>\n", "</pre>"); }
std::string title_of(const std::string& page) { return between(page, "<title>", "</title>"); }

std::string known_twin(const std::string& entries) {
  const size_t first_end = entries.find("\r\n");
  const std::string first = entries.substr(0, first_end + 2);
  const std::string kept = first_end == std::string::npos ? "" : entries.substr(first_end + 2);
  return expected::ansi_bulletin("12/25/26", first, kept);
}

}  // namespace html_test
