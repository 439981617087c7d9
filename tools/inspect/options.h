// Command-line options of the tobrax-inspect commands. Each command names the
// options it takes; the parser accepts "--name VALUE", "--name=VALUE" and
// flags in any order among the operands, and "--" ends the options.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "tools/inspect/commands.h"

namespace inspect {

struct KnownOption {
  std::string_view name;  // with its dashes: "--max"
  bool takes_value = false;
};

// Options most commands take.
inline constexpr KnownOption kJsonOption{"--json", false};
inline constexpr KnownOption kMaxOption{"--max", true};
inline constexpr KnownOption kIndexOption{"--index", true};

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

// Prints "tobrax-inspect COMMAND: WHAT" and a pointer to the usage text on
// standard error; returns kExitUsage.
int usage_error(std::string_view command, std::string_view what);

// parse_options, then exactly `operands` operands, for the commonest case.
// On failure prints the usage error and returns false (*status kExitUsage).
bool parse_command_line(std::string_view command, const Arguments& args,
                        std::span<const KnownOption> known, size_t operands,
                        ParsedOptions* out, int* status);

}  // namespace inspect
