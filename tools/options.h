// Command-line options of the sysop's tools (tobrax-inspect, tobrax-mkset,
// tobrax-run). Each command names the options it takes; the parser accepts
// "--name VALUE", "--name=VALUE" and flags in any order among the operands,
// and "--" ends the options.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

using Arguments = std::vector<std::string>;

struct KnownOption {
  std::string_view name;  // with its dashes: "--max"
  bool takes_value = false;
};

struct ParsedOptions {
  std::vector<std::string> operands;
  std::map<std::string, std::string, std::less<>> given;  // name -> value ("" for a flag)

  bool has(std::string_view name) const { return given.find(name) != given.end(); }
  // The value given, or fallback when the option was not given.
  std::string value(std::string_view name, std::string_view fallback = {}) const;
};

// false, with the reason in *error, on an option not in known or one missing
// its value.
bool parse_options(const Arguments& args, std::span<const KnownOption> known,
                   ParsedOptions* out, std::string* error);

// The option's value as a decimal (or 0x hex) number in [min, max], or
// fallback when it was not given. false, with the reason in *error, when the
// value is not such a number.
bool number_option(const ParsedOptions& options, std::string_view name, long min,
                   long max, long fallback, long* out, std::string* error);

// Every tool's --version: prints "TOOL VERSION" (the programs' version) on
// standard output.
inline constexpr KnownOption kVersionOption{"--version", false};
void print_version(const char* tool);

}  // namespace tools
