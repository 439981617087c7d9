/*
 * Runs tobrax-html and prepares and reads back the files around it. A test builds a twin with
 * known_twin, stores it with write_file, passes its path to run_html, then reads the page and cuts
 * parts out of it with pre_of and title_of. The functions share no state, so their order is up to
 * the test.
 */
#include "tests/tools/html/html_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/expected_bulletin.h"

namespace html_test {

test_support::LimitedRun run_html(const std::vector<std::string>& args) {
  test_support::LimitedRun run = test_support::run_limited(TOBRAX_HTML_PATH, args, {"TOBRAX_*"},
                                                           "", std::chrono::seconds(60));
  // Messages end their lines as the platform's C runtime does (CR LF on
  // Windows); the page on standard output keeps its bytes everywhere.
  std::string err;
  for (size_t i = 0; i < run.err.size(); ++i) {
    // Drops a CR only when an LF follows: "a\r\n" becomes "a\n", while a lone CR stays and can
    // still fail a comparison.
    if (!(run.err[i] == '\r' && i + 1 < run.err.size() && run.err[i + 1] == '\n')) {
      err += run.err[i];
    }
  }
  run.err = err;
  return run;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings a write error out here, before the test goes on with a short file.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A marker instead of an exception, so a comparison fails and shows why.
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, and callers compare the lists.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string between(const std::string& page, const std::string& open,
                    const std::string& close) {
  // Takes the first opening mark and the first closing mark after it.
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
  // ansi_bulletin takes the newest entry, CR LF included, apart from the older ones; empty entries
  // give two empty strings.
  const size_t first_end = entries.find("\r\n");
  const std::string first = entries.substr(0, first_end + 2);
  const std::string kept = first_end == std::string::npos ? "" : entries.substr(first_end + 2);
  return expected::ansi_bulletin("12/25/26", first, kept);
}

}  // namespace html_test
