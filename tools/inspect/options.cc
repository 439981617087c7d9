/*
 * Handles command-line misuse for the commands: parse errors and a wrong operand count both end in
 * one message format and one exit status.
 */
#include "tools/inspect/options.h"

#include <cstdio>

namespace inspect {

int usage_error(std::string_view command, std::string_view what) {
  // A string_view need not end in NUL, so each text goes with its length as the precision.
  std::fprintf(stderr, "tobrax-inspect %.*s: %.*s\n(tobrax-inspect --help shows the usage)\n",
               static_cast<int>(command.size()), command.data(),
               static_cast<int>(what.size()), what.data());
  return kExitUsage;
}

bool parse_command_line(std::string_view command, const Arguments& args,
                        std::span<const KnownOption> known, size_t operands,
                        ParsedOptions* out, int* status) {
  std::string error;
  if (!parse_options(args, known, out, &error)) {
    *status = usage_error(command, error);
    return false;
  }
  // Checked after parsing, when options no longer count as operands: with 1 expected, "--json"
  // alone gives "too few operands".
  if (out->operands.size() != operands) {
    *status = usage_error(command, out->operands.size() < operands ? "too few operands"
                                                                   : "too many operands");
    return false;
  }
  return true;
}

}  // namespace inspect
