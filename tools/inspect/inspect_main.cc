// tobrax-inspect: checks, shows and exports a BBS user file set, and explains
// a lookup, for the sysop. It never writes a byte of the files it reads.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/inspect/commands.h"
#include "tools/inspect/instance_option.h"
#include "tools/options.h"

namespace {

// One row per command. main hands run the words after the command's name and returns its result as
// the exit status. The synopsis leaves out the program's name, which print_usage puts before it.
struct Command {
  const char* name;
  const char* synopsis;
  int (*run)(const inspect::Arguments& args);
};

// main takes the row whose name equals the word given, with no abbreviations, and print_usage
// lists the rows in this order. A new row therefore gives a command both its dispatch and its
// usage line.
constexpr Command kCommands[] = {
    {"check", "check BASE [--max N] [--json]", inspect::check_command},
    {"users", "users BASE [--all] [--index NAME] [--csv] [--json]", inspect::users_command},
    {"header", "header BASE [--json]", inspect::header_command},
    {"tree", "tree BASE [--index NAME] [--json]", inspect::tree_command},
    {"lookup", "lookup NODE_DIR [--single] [--bulletin PATH] [--json]", inspect::lookup_command},
    {"drives", "drives [--json]", inspect::drives_command},
    {"dos-name", "dos-name HOSTPATH [--json]", inspect::dos_name_command},
};

constexpr const char* kAbout =
    "       tobrax-inspect --version\n"
    "\n"
    "Before the command, --instance NAME [--config-dir DIR] takes the drive map\n"
    "and settings of a node instance of the systemd units (NAME.conf in DIR, else\n"
    "in ~/.config/tobrax, else in /etc/tobrax); lookup then needs no NODE_DIR.\n"
    "\n"
    "BASE is a user file set's base name as the programs take it (a DOS path\n"
    "under the drive map, or a host path), without .DAT / .IDX. Every file is\n"
    "opened read-only. dos-name gives the DOS path DOSBox shows for a host path.\n"
    "Exit status: 0 done and sound, 1 check or tree found damage, drives a drive\n"
    "left unmapped, or dos-name no drive for the path; 2 wrong usage or files\n"
    "that cannot be opened or read.\n";

void print_usage(FILE* to) {
  const char* lead = "usage: ";
  for (const Command& c : kCommands) {
    std::fprintf(to, "%stobrax-inspect %s\n", lead, c.synopsis);
    // "usage: " is seven characters, so seven blanks keep the later synopses aligned under the
    // first; kAbout begins with the same seven.
    lead = "       ";
  }
  std::fputs(kAbout, to);
}

// The options that come before the command. false on wrong usage.
bool take_leading_options(inspect::Arguments& args, std::string* instance,
                          std::string* config_dir, bool* version) {
  // Stops at the first word without a leading "--", which is the command. --help is left in place,
  // so that main handles it beside -h and help.
  while (!args.empty() && args.front().rfind("--", 0) == 0 && args.front() != "--help") {
    const std::string option = args.front();
    args.erase(args.begin());
    if (option == "--version") {
      *version = true;
      // The loop goes on after --version, so a wrong option behind it is still refused: "--version
      // --bogus" ends as wrong usage.
      continue;
    }
    std::string* target = option == "--instance"     ? instance
                          : option == "--config-dir" ? config_dir
                                                     : nullptr;
    // An unknown option, or one that was the last word: "--instance" alone leaves args empty after
    // the erase above.
    if (target == nullptr || args.empty()) {
      std::fprintf(stderr, "tobrax-inspect: %s %s\n", option.c_str(),
                   target == nullptr ? "is no option before a command" : "needs a value");
      return false;
    }
    *target = args.front();
    args.erase(args.begin());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A listing may run to a line per user of a file of a million.
  static char stdout_buffer[1 << 16];
  // Must come before the first output to stdout. The buffer is static because stdout is still
  // flushed after main has returned.
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

  inspect::Arguments args(argv + 1, argv + argc);
  std::string instance, config_dir;
  bool version = false;
  if (!take_leading_options(args, &instance, &config_dir, &version)) {
    print_usage(stderr);
    return inspect::kExitUsage;
  }
  if (version) {
    tools::print_version("tobrax-inspect");
    return inspect::kExitDone;
  }
  // The message is for --config-dir without --instance; with no command at all the usage text
  // alone is printed.
  if (args.empty() || (!config_dir.empty() && instance.empty())) {
    if (!args.empty()) std::fprintf(stderr, "tobrax-inspect: --config-dir needs --instance\n");
    print_usage(stderr);
    return inspect::kExitUsage;
  }
  const std::string name = args.front();
  args.erase(args.begin());
  if (name == "--help" || name == "-h" || name == "help") {
    print_usage(stdout);
    return inspect::kExitDone;
  }
  // Runs before the command is dispatched, because use_instance puts the drive map into the
  // environment and the command must find it there.
  if (!instance.empty()) {
    inspect::InstanceView view;
    if (std::string e = inspect::use_instance(instance, config_dir, &view); !e.empty()) {
      std::fprintf(stderr, "tobrax-inspect: %s\n", e.c_str());
      return inspect::kExitUsage;
    }
    // lookup of the instance's own node, with the instance's program.
    if (name == "lookup") {
      bool operand = false;
      for (const std::string& a : args) operand = operand || a.rfind("--", 0) != 0;
      if (!operand) args.push_back(view.node_dir);
      // Any other program name, also the empty one of an instance that sets none, leaves lookup on
      // the shared-access engine.
      if (view.program == "TOBRAXS") args.push_back("--single");
    }
  }
  for (const Command& c : kCommands) {
    if (name == c.name) return c.run(args);
  }
  std::fprintf(stderr, "tobrax-inspect: unknown command '%s'\n", name.c_str());
  print_usage(stderr);
  return inspect::kExitUsage;
}
