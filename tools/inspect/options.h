// Command-line options of the tobrax-inspect commands, over the tools' shared
// parser (tools/options.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/inspect/commands.h"
#include "tools/options.h"

namespace inspect {

using tools::KnownOption;
using tools::number_option;
using tools::parse_options;
using tools::ParsedOptions;

// Options most commands take.
inline constexpr KnownOption kJsonOption{"--json", false};
inline constexpr KnownOption kMaxOption{"--max", true};
inline constexpr KnownOption kIndexOption{"--index", true};

// Prints "tobrax-inspect COMMAND: WHAT" and a pointer to the usage text on
// standard error; returns kExitUsage.
int usage_error(std::string_view command, std::string_view what);

// parse_options, then exactly `operands` operands, for the commonest case.
// On failure prints the usage error and returns false (*status kExitUsage).
bool parse_command_line(std::string_view command, const Arguments& args,
                        std::span<const KnownOption> known, size_t operands,
                        ParsedOptions* out, int* status);

}  // namespace inspect
