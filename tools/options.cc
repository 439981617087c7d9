/*
 * Sorts a command line into operands and named options, then hands out their values as text or as
 * bounded numbers. The caller's table decides which names exist and which take a value; parsing
 * stops at the first error and leaves in *out what was gathered before it. Names keep their dashes
 * as keys, so later queries must use them too.
 */
#include "tools/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

const KnownOption* find_known(std::span<const KnownOption> known, std::string_view name) {
  for (const KnownOption& option : known) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

// A flag that was given yields "", not the fallback.
std::string ParsedOptions::value(std::string_view name, std::string_view fallback) const {
  const auto it = given.find(name);
  return std::string(it == given.end() ? fallback : std::string_view(it->second));
}

bool parse_options(const Arguments& args, std::span<const KnownOption> known,
                   ParsedOptions* out, std::string* error) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or a one-dash word such as "-h" is an operand.
    if (options_ended || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      out->operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const KnownOption* option = find_known(known, name);
    if (option == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!option->takes_value) {
        *error = name + " takes no value";
        return false;
      }
      value = arg.substr(equals + 1);
    } else if (option->takes_value) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
      }
      // The next argument is taken as it stands, even if it begins with dashes.
      value = args[++i];
    }
    // A repeated option keeps its last value.
    out->given[name] = value;
  }
  return true;
}

bool number_option(const ParsedOptions& options, std::string_view name, long min,
                   long max, long fallback, long* out, std::string* error) {
  if (!options.has(name)) {
    *out = fallback;
    return true;
  }
  const std::string text = options.value(name);
  // strtol reports overflow through errno but never clears it.
  errno = 0;
  char* end = nullptr;
  // Base 0 also reads a leading 0 as octal: "010" is 8.
  const long value = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < min || value > max) {
    *error = std::string(name) + " wants a number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", not '" + text + "'";
    return false;
  }
  *out = value;
  return true;
}

void print_version(const char* tool) { std::printf("%s %s\n", tool, TOBRAX_VERSION); }

}  // namespace tools
