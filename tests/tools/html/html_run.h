// tobrax-html as the tests run it, and the files they give it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_limited.h"

namespace html_test {

// Runs the built tobrax-html with args, under a time limit; its messages
// with LF line ends.
test_support::LimitedRun run_html(const std::vector<std::string>& args);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory);

// What the page's <pre> holds (its rows, each ending in a line feed), and
// the page's title; empty when the page has none.
std::string pre_of(const std::string& page);
std::string title_of(const std::string& page);

// A twin as the programs write it, dated 12/25/26, with the entries given
// (lines as the plain bulletin holds them, CR LF included).
std::string known_twin(const std::string& entries);

}  // namespace html_test
