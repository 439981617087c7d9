// tobrax-inspect: checks, shows and exports a BBS user file set, and explains
// a lookup, for the sysop. It never writes a byte of the files it reads.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/inspect/commands.h"

namespace {

struct Command {
  const char* name;
  const char* synopsis;
  int (*run)(const inspect::Arguments& args);
};

constexpr Command kCommands[] = {
    {"check", "check BASE [--max N] [--json]", inspect::check_command},
    {"users", "users BASE [--all] [--index NAME] [--csv] [--json]", inspect::users_command},
    {"header", "header BASE [--json]", inspect::header_command},
    {"tree", "tree BASE [--index NAME] [--json]", inspect::tree_command},
    {"lookup", "lookup NODE_DIR [--single] [--bulletin PATH] [--json]", inspect::lookup_command},
    {"drives", "drives [--json]", inspect::drives_command},
};

constexpr const char* kAbout =
    "\n"
    "BASE is a user file set's base name as the programs take it (a DOS path\n"
    "under the drive map, or a host path), without .DAT / .IDX. Every file is\n"
    "opened read-only. Exit status: 0 done and sound, 1 check found damage,\n"
    "2 wrong usage or files that cannot be opened or read.\n";

void print_usage(FILE* to) {
  const char* lead = "usage: ";
  for (const Command& c : kCommands) {
    std::fprintf(to, "%stobrax-inspect %s\n", lead, c.synopsis);
    lead = "       ";
  }
  std::fputs(kAbout, to);
}

}  // namespace

int main(int argc, char** argv) {
  // A listing may run to a line per user of a file of a million.
  static char stdout_buffer[1 << 16];
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

  if (argc < 2) {
    print_usage(stderr);
    return inspect::kExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    print_usage(stdout);
    return inspect::kExitDone;
  }
  for (const Command& c : kCommands) {
    if (name == c.name) return c.run(inspect::Arguments(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "tobrax-inspect: unknown command '%s'\n", argv[1]);
  print_usage(stderr);
  return inspect::kExitUsage;
}
