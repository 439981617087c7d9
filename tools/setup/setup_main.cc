// tobrax-setup: every node of a BBS set up in one command. It finds the
// node directories on the drives the DOSBox configuration (or the
// TOBRAX_DRIVE_X variables) maps, prints the plan, writes each node's
// settings file (and, for system units, its drop-in with the account and
// the folders it may write), runs tobrax-run --check for each node as the
// account, and enables each node's path unit. A second run changes nothing;
// --remove takes away exactly what it wrote.
//
// As root (system units) it reads the BBS's files only in a child given the
// account's identity, runs the checks the same way, and writes only the
// settings folder and the unit drop-ins; with user units it runs as the
// sysop and never needs root.
//
// On Windows, which has no service manager's units, it writes the settings
// in %APPDATA%\tobrax (made with an access list that lets in the sysop,
// SYSTEM and Administrators alone), checks each node, and registers
// tobrax-watch's logon task (tobrax-watch --install); --remove removes the
// task with the settings.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/account_child.h"
#include "host/dos_path.h"
#include "host/host_folder.h"
#include "host/launch.h"
#include "host/settings_files.h"
#include "tools/instance_settings.h"
#include "tools/journal_status.h"
#include "tools/options.h"
#include "tools/setup/node_search.h"
#include "tools/setup/setup_plan.h"
#include "tools/terminal_text.h"

namespace {

using setup::FileState;
using setup::PlannedNode;

// Exit status when the run got through but a node was refused, or a check or command failed;
// kNoNodes is for a search that found no node directory.
constexpr int kProblems = 1;
constexpr int kNoNodes = 66;
constexpr size_t kMaxOutput = 64 * 1024;

// The 6 and 20000 in this text repeat setup::kMaxDepth and setup::kMaxFolders and have to be
// changed along with them.
constexpr const char* kUsageText =
    "usage: tobrax-setup --bulletin DOS-PATH (--user | --system --account NAME)\n"
    "                    [--dosbox-conf FILE[:FILE...]] [--program TOBRAXM|TOBRAXS]\n"
    "                    [--html FILE] [--root DIR] [--no-units] [--dry-run]\n"
    "       tobrax-setup --remove (--user | --system) [--root DIR] [--dry-run]\n"
    "       tobrax-setup --version\n"
    "  Finds every node directory (a folder holding QORBBS.CNF and QORMENU.CNF)\n"
    "  on the drives the DOSBox configuration (or TOBRAX_DRIVE_X) maps, at most\n"
    "  6 folders below a drive's root and 20000 folders in all, links not\n"
    "  followed; prints the plan; writes each node's settings (and, with\n"
    "  --system, its drop-in), checks each node as the account and enables its\n"
    "  path unit.\n"
    "  --bulletin DOS-PATH  the plain bulletin all nodes update (C:\\BBS\\BLT10)\n"
    "  --user       user units, settings in ~/.config/tobrax (run as the sysop)\n"
    "  --system     system units, settings in /etc/tobrax (run as root)\n"
    "  --account NAME  the account the system units run as\n"
    "  --dosbox-conf FILE  the DOSBox configuration(s) (else TOBRAX_DOSBOX_CONF)\n"
    "  --program P  TOBRAXM (the default) or TOBRAXS for a single-node BBS\n"
    "  --html FILE  publish each rewritten pair as this page (TOBRAX_HTML)\n"
    "  --root DIR   write below DIR and enable offline (systemctl --root)\n"
    "  --no-units   with --user: the settings only, for tobrax-watch (no systemctl)\n"
    "  --dry-run    print every file and command, change nothing\n"
    "  --remove     disable and remove what tobrax-setup wrote\n"
    "  --version    print the version\n";

std::string shown(const std::string& text) { return tools::journal_escaped(text); }

int fail(int status, const std::string& what) {
  std::fprintf(stderr, "tobrax-setup: %s\n", what.c_str());
  return status;
}

// What main works out from the options and the system, handed to set_up or remove. account is
// filled for --system set-up and stays empty for user units and for --remove. watcher_task implies
// no_units, which main sets along with it.
struct Context {
  setup::SetupRequest request;
  std::string root;  // --root, or ""
  bool dry_run = false;
  bool no_units = false;  // settings only, for tobrax-watch
  bool watcher_task = false;  // no units on this system: tobrax-watch's logon task
  bool as_root = false;
  host::AccountIdentity account;
  std::string own_folder;
};

// Puts the manager's options before the command: user units get --user, and an offline tree gets
// --root=DIR. With root "/mnt", {"enable", "x"} becomes systemctl --root=/mnt enable x.
std::vector<std::string> systemctl(const Context& c, std::vector<std::string> args) {
  std::vector<std::string> argv{"systemctl"};
  if (!c.request.system) argv.push_back("--user");
  if (!c.root.empty()) argv.push_back("--root=" + c.root);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Text for the screen, quoted so that it can be read as a shell command; run hands the words to
// the child as they are, without a shell. A word that is empty or holds a special character goes
// in single quotes, and a quote inside it becomes '\'' : it's is written 'it'\''s'.
std::string command_text(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) {
    const bool plain =
        !a.empty() && a.find_first_of(" \t'\"\\$`;&|<>()*?[]#~") == std::string::npos;
    std::string word = a;
    if (!plain) {
      word = "'";
      for (char ch : a) word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      word += "'";
    }
    text += (text.empty() ? "" : " ") + word;
  }
  return shown(text);
}

// Runs a command (systemctl) as this process. "" or what failed.
std::string run(const std::vector<std::string>& argv, std::string* output = nullptr) {
  host::ChildRun child;
  if (int e = host::run_child(argv[0], argv, true, kMaxOutput, &child); e != 0) {
    return "cannot run " + argv[0] + ": " + host::error_text(e);
  }
  // The output is handed over before the status is looked at, so the caller gets it from a command
  // that failed as well.
  if (output != nullptr) *output = child.output;
  if (child.status == 0) return "";
  std::string said = child.output;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  return command_text(argv) + " ended with status " + std::to_string(child.status) +
         (said.empty() ? "" : ": " + shown(said));
}

// Without units there is nothing to enable, so the answer is true and set_up goes by the files
// alone. Otherwise the word is tested beside the status, because systemctl is-enabled also ends
// with 0 for states such as "static". A systemctl that cannot be run counts as not enabled. The
// question is asked in a dry run too, as it changes nothing.
bool enabled(const Context& c, const std::string& instance) {
  if (c.no_units) return true;
  std::string output;
  return run(systemctl(c, {"is-enabled", "tobrax@" + instance + ".path"}), &output).empty() &&
         output.rfind("enabled", 0) == 0;
}

std::string unit_of(const std::string& instance) { return "tobrax@" + instance + ".path"; }

// tobrax-run --check for the node, as the account. The problems it names,
// or "".
std::string check(const Context& c, const std::string& instance) {
  const std::string program = c.own_folder + "/tobrax-run";
  const std::vector<std::string> argv{program, "--check", "--config-dir", c.request.settings_dir,
                                      instance};
  host::ChildRun child;
  // Root takes on the account's identity for the check, so that it meets the file permissions the
  // node's runs will meet. Otherwise the check runs as the present user.
  const int e = c.as_root ? host::run_program_as_account(c.account, program, argv, kMaxOutput,
                                                         &child)
                          : host::run_child(program, argv, false, kMaxOutput, &child);
  if (e != 0) return "cannot run " + program + ": " + host::error_text(e);
  if (child.status == 0) return "";
  std::string problems;
  size_t at = 0;
  while (at < child.output.size()) {
    size_t end = child.output.find('\n', at);
    if (end == std::string::npos) end = child.output.size();
    const std::string line = child.output.substr(at, end - at);
    at = end + 1;
    // Of the output of a failed check, just the lines marked as problems are kept, those with the
    // journal's error prefix "<3>" among them. They are put on indented lines below the status.
    if (line.rfind("problem: ", 0) == 0 || line.rfind("<3>", 0) == 0) {
      problems += "\n    " + shown(line);
    }
  }
  return "tobrax-run --check ended with status " + std::to_string(child.status) + problems;
}

// Gives "NAME" found for a caller with a record; otherwise the name, or none when the node holds
// no caller, followed by the reason.
std::string caller_text(const setup::FoundNode& n) {
  if (n.found) return "\"" + shown(n.caller) + "\" found";
  return (n.caller.empty() ? std::string("none") : "\"" + shown(n.caller) + "\"") + ": " +
         shown(n.why);
}

std::string state_text(const setup::PlannedFile& f) {
  switch (f.state) {
    case FileState::create: return "new";
    case FileState::change: return "changed";
    case FileState::same: return "unchanged";
    case FileState::refused: return "refused";
  }
  return "";
}

// Cells are escaped before they are measured, so the widths fit what is printed. The first file of
// a node is labelled as its settings and a later one as a drop-in, which relies on the order in
// PlannedNode::files.
void print_table(const std::vector<PlannedNode>& nodes, const std::string& program) {
  std::vector<std::vector<std::string>> rows{
      {"DOS path", "host path", "instance", "data directory", "program", "last caller",
       "files"}};
  for (const PlannedNode& p : nodes) {
    std::string files;
    for (size_t i = 0; i < p.files.size(); ++i) {
      files += (i == 0 ? "settings " : ", drop-in ") + state_text(p.files[i]);
    }
    rows.push_back({shown(p.node.dos_path), shown(p.node.host_path), p.instance,
                    shown(p.node.data_dir), program, caller_text(p.node), files});
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    // The last column is left out, since nothing has to line up after it. The others are padded to
    // their width plus two: "C:\BBS" under "DOS path" gets 8 - 6 + 2 = 4 spaces.
    for (size_t i = 0; i + 1 < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

// Works in fixed stages: search, plan, files, reload, checks, enabling. Files come first because
// the checks and the units read them. Errors up to the writing of files end the run; from then on
// they are counted in problems and the remaining steps still run. A dry run takes the same path
// and prints what it would do.
int set_up(Context& c) {
  setup::NodeSearch search;
  // The child has the account's rights and its own memory, so the search comes back as bytes from
  // encode. decode is reached just when the child started and ended with 0.
  if (c.as_root) {
    std::string bytes;
    int status = 0;
    const std::string bulletin = c.request.bulletin;
    const std::string program = c.request.program;
    if (int e = host::run_as_account(
            c.account,
            [&bulletin, &program]() { return encode(setup::search_nodes(bulletin, program)); },
            &bytes, &status);
        e != 0 || status != 0 || !setup::decode(bytes, &search)) {
      return fail(tools::kExitCannotRun,
                  "the search as " + c.account.name + " failed" +
                      (e != 0 ? ": " + host::error_text(e)
                              : " (status " + std::to_string(status) + ")"));
    }
  } else {
    search = setup::search_nodes(c.request.bulletin, c.request.program);
  }
  if (!search.error.empty()) return fail(tools::kExitBadConfig, search.error);
  // Notes are printed before the test for an empty result, so that a folder passed over is
  // explained even when no node is left. The search has already escaped them.
  for (const std::string& note : search.notes) std::printf("note: %s\n", note.c_str());
  if (search.nodes.empty()) {
    return fail(kNoNodes, "no node directory found (a folder holding QORBBS.CNF and "
                          "QORMENU.CNF, spelled so) on the mapped drives");
  }
  if (c.request.program == "TOBRAXS" && search.nodes.size() > 1) {
    return fail(tools::kExitBadConfig,
                std::to_string(search.nodes.size()) + " nodes found: TOBRAXS is for a "
                "single-node BBS, and nodes that share a user file run TOBRAXM");
  }
  std::vector<PlannedNode> plan;
  for (const setup::FoundNode& n : search.nodes) {
    plan.push_back(setup::plan_node(c.request, n, search.bulletin_host));
  }
  print_table(plan, c.request.program);
  // Which nodes change, and which need their path unit enabled.
  int problems = 0;
  bool drop_ins = false;
  // work points into plan, so plan must not grow or be reordered from here on. enable[i] belongs
  // to work[i]; the two are filled together.
  std::vector<PlannedNode*> work;
  std::vector<bool> enable;
  for (PlannedNode& p : plan) {
    bool refused = false;
    bool changes = false;
    // One refused file holds back the whole node, so that it is not left with new settings beside
    // a drop-in that could not be written. The loop still goes on, to name the other refused
    // files.
    for (const setup::PlannedFile& f : p.files) {
      if (f.state == FileState::refused) {
        std::printf("refused: %s: %s\n", shown(f.path).c_str(), shown(f.why).c_str());
        refused = true;
      }
      changes = changes || f.state == FileState::create || f.state == FileState::change;
    }
    if (refused) {
      ++problems;
      continue;
    }
    const bool needs_enable = !enabled(c, p.instance);
    // Keeps a second run from changing anything: a node with unchanged files and an enabled unit
    // gets no write, check or command.
    if (!changes && !needs_enable) continue;
    work.push_back(&p);
    enable.push_back(needs_enable);
  }
  if (work.empty()) {
    std::printf(problems == 0 ? "nothing to change\n"
                              : "nothing else to change\n");
    return problems == 0 ? 0 : kProblems;
  }
  // The files.
  for (PlannedNode* p : work) {
    for (const setup::PlannedFile& f : p->files) {
      if (f.state != FileState::create && f.state != FileState::change) continue;
      // A write to a file other than the first means that a unit drop-in changed, which calls for
      // a reload. It is noted before the dry-run branch so that a dry run shows the reload too.
      drop_ins = drop_ins || f.path != p->files[0].path;
      if (c.dry_run) {
        std::printf("would write %s:\n", shown(f.path).c_str());
        size_t at = 0;
        while (at < f.text.size()) {
          const size_t end = f.text.find('\n', at);
          std::printf("    %s\n", shown(f.text.substr(at, end - at)).c_str());
          at = end + 1;
        }
        continue;
      }
      const std::string folder = f.path.substr(0, f.path.rfind('/'));
      // The folder has to exist before the file can be put into it. An error ends the run before
      // the reload, the checks and the enabling; files written so far stay.
      int e = host::make_folders(folder);
      if (e == 0) e = host::replace_file(f.path, f.text);
      if (e != 0) return fail(tools::kExitCannotRun, shown(f.path) + ": " + host::error_text(e));
      std::printf("wrote %s\n", shown(f.path).c_str());
    }
  }
  // Prints a command and then runs it, or just prints it in a dry run. A failure adds to problems
  // and returns normally, so the later commands still run.
  auto command = [&c, &problems](const std::vector<std::string>& argv) {
    if (c.dry_run) {
      std::printf("would run: %s\n", command_text(argv).c_str());
      return;
    }
    std::printf("run: %s\n", command_text(argv).c_str());
    if (std::string e = run(argv); !e.empty()) {
      std::printf("failed: %s\n", e.c_str());
      ++problems;
    }
  };
  // The manager has to read the new drop-ins before enable --now starts units below. With --root
  // the files belong to another tree, which the running manager does not use.
  if (drop_ins && c.root.empty()) command(systemctl(c, {"daemon-reload"}));
  if (c.watcher_task) {
    // One task serves the whole settings folder, so it is installed once and not per node.
    command({c.own_folder + "/tobrax-watch", "--install", "--config-dir",
             c.request.settings_dir});
  }
  for (PlannedNode* p : work) {
    const std::string who = c.as_root ? " as " + c.account.name : "";
    if (c.dry_run) {
      std::printf("would run%s: %s\n", who.c_str(),
                  command_text({c.own_folder + "/tobrax-run", "--check", "--config-dir",
                                c.request.settings_dir, p->instance})
                      .c_str());
      continue;
    }
    // A node that fails its check counts as a problem, but the loop goes on to the next node and
    // the enabling follows as planned.
    if (std::string e = check(c, p->instance); !e.empty()) {
      std::printf("check %s%s: %s\n", p->instance.c_str(), who.c_str(), e.c_str());
      ++problems;
    } else {
      std::printf("check %s%s: sound\n", p->instance.c_str(), who.c_str());
    }
  }
  for (size_t i = 0; i < work.size(); ++i) {
    if (!enable[i]) continue;
    // --now also starts the path unit. Below --root no manager is running for that tree, so the
    // unit is just enabled there for its next start.
    command(c.root.empty() ? systemctl(c, {"enable", "--now", unit_of(work[i]->instance)})
                           : systemctl(c, {"enable", unit_of(work[i]->instance)}));
  }
  if (c.dry_run) {
    std::printf("dry run: nothing changed\n");
  } else {
    // The count takes in the nodes worked on, also those with a problem; refused and unchanged
    // nodes are not in it.
    std::printf("%zu node%s set up%s\n", work.size(), work.size() == 1 ? "" : "s",
                problems == 0 ? "" : (", " + std::to_string(problems) + " problem" +
                                      (problems == 1 ? "" : "s") + " (above)")
                                         .c_str());
  }
  return problems == 0 ? 0 : kProblems;
}

// Goes by the settings folder and needs no bulletin, account or drive map. A settings file that
// setup::written_by_setup recognises leads to its instance, and from there to the unit and the
// drop-in. Failures are counted and the removal goes on.
int remove(Context& c) {
  std::vector<std::string> names;
  if (!host::host_folder_names(c.request.settings_dir.c_str(), names)) {
    std::printf("nothing to remove (no %s)\n", shown(c.request.settings_dir).c_str());
    return 0;
  }
  std::sort(names.begin(), names.end());
  int removed = 0;
  int problems = 0;
  bool drop_ins = false;
  // Prints the step, with "would" before it in a dry run, and otherwise carries it out at once.
  // That is why the callbacks below may hold references to variables of the present loop turn.
  auto act = [&c, &problems](const std::string& what, const std::function<std::string()>& doing) {
    std::printf("%s%s\n", c.dry_run ? "would " : "", what.c_str());
    if (c.dry_run) return;
    if (std::string e = doing(); !e.empty()) {
      std::printf("failed: %s\n", e.c_str());
      ++problems;
    }
  };
  std::vector<std::string> units;
  for (const std::string& name : names) {
    // The name must be longer than the ending, so that an instance is left: ".conf" alone is
    // passed over, and "a.conf" gives "a".
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".conf") != 0) continue;
    const std::string file = c.request.settings_dir + "/" + name;
    std::string text;
    // Files that cannot be read or lack setup's mark are left alone without a message.
    if (host::read_plain_file(file, &text) != 0 || !setup::written_by_setup(text)) continue;
    const std::string instance = host::instance_of_file_name(name.substr(0, name.size() - 5));
    ++removed;
    // The unit is disabled while its files are still there, and --now stops it as well. Below
    // --root there is nothing running to stop.
    const std::vector<std::string> disable =
        c.root.empty() ? systemctl(c, {"disable", "--now", unit_of(instance)})
                       : systemctl(c, {"disable", unit_of(instance)});
    if (!c.watcher_task) {
      act("run: " + command_text(disable), [&disable]() { return run(disable); });
    }
    if (c.request.system) {
      const std::string drop_in = setup::drop_in_path(c.request, instance);
      std::string old;
      const int e = host::read_plain_file(drop_in, &old);
      // The drop-in is tested for the mark on its own, since it may have been replaced by hand
      // while the settings were not. One that cannot be read, such as a missing one, is passed
      // over without a message.
      if (e == 0 && setup::written_by_setup(old)) {
        drop_ins = true;
        act("remove " + shown(drop_in), [&drop_in]() {
          if (int r = host::remove_file(drop_in); r != 0) return host::error_text(r);
          // The file has to go first, because the folder can be removed just when it is empty.
          const int r = host::remove_empty_folder(drop_in.substr(0, drop_in.rfind('/')));
          return r == 0 ? std::string() : host::error_text(r);
        });
      } else if (e == 0) {
        std::printf("kept %s: tobrax-setup did not write it\n", shown(drop_in).c_str());
      }
    }
    // The settings file goes last because it is what leads to the instance: if the run is
    // interrupted before this step, the next --remove still finds the node.
    act("remove " + shown(file), [&file]() {
      const int r = host::remove_file(file);
      return r == 0 ? std::string() : host::error_text(r);
    });
  }
  // One reload after the loop covers the removed drop-ins together.
  if (drop_ins && c.root.empty()) {
    const std::vector<std::string> reload = systemctl(c, {"daemon-reload"});
    act("run: " + command_text(reload), [&reload]() { return run(reload); });
  }
  if (removed != 0 && c.watcher_task) {
    const std::vector<std::string> uninstall{c.own_folder + "/tobrax-watch", "--uninstall"};
    act("run: " + command_text(uninstall), [&uninstall]() { return run(uninstall); });
  }
  if (removed == 0) std::printf("nothing to remove\n");
  return problems == 0 ? 0 : kProblems;
}

// The flag tells whether the option takes a value. An option named in kUsageText has to be listed
// here as well to be accepted.
constexpr tools::KnownOption kOptions[] = {
    {"--bulletin", true}, {"--user", false},     {"--system", false},
    {"--account", true},  {"--dosbox-conf", true}, {"--program", true},
    {"--html", true},     {"--root", true},      {"--dry-run", false},
    {"--remove", false},  {"--no-units", false}, tools::kVersionOption, {"--help", false}};

// Clearing bit 0x20 turns a lower-case letter into upper case, 'c' (0x63) into 'C' (0x43). The
// size is tested before the later characters are read. "C:\A" is the shortest path accepted;
// "C:BLT10" is refused because it depends on the drive's current folder.
bool full_dos_path(const std::string& path) {
  const char letter = static_cast<char>(path.empty() ? 0 : path[0] & ~0x20);
  return path.size() >= 4 && letter >= 'A' && letter <= 'Z' &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

// Settles the options in an order that matters: help and version first, then the kind of units and
// their folders, which --remove needs as well, and last what set-up alone needs.
int main(int argc, char** argv) {
  tools::ParsedOptions options;
  std::string e;
  if (!tools::parse_options(tools::Arguments(argv + 1, argv + argc), kOptions, &options, &e)) {
    std::fprintf(stderr, "tobrax-setup: %s\n%s", e.c_str(), kUsageText);
    return tools::kExitUsage;
  }
  if (options.has("--help")) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  if (options.has("--version")) {
    tools::print_version("tobrax-setup");
    return 0;
  }
  auto usage = [](const std::string& what) {
    std::fprintf(stderr, "tobrax-setup: %s\n%s", what.c_str(), kUsageText);
    return tools::kExitUsage;
  };
  if (!options.operands.empty()) return usage("it takes no operand");
  // Equal answers mean that both options or neither were given.
  if (options.has("--user") == options.has("--system")) return usage("give --user or --system");
  Context c;
  c.request.system = options.has("--system");
  c.root = options.value("--root");
  c.dry_run = options.has("--dry-run");
  c.no_units = options.has("--no-units");
  if (c.no_units && (options.has("--system") || options.has("--remove"))) {
    return usage("--no-units goes with --user (the settings for tobrax-watch)");
  }
  c.as_root = host::running_account().root;
  // A system with no settings folder of its own has no service manager's
  // units either (Windows): the watcher's logon task starts the runs.
  c.watcher_task = host::system_settings_folder("tobrax").empty();
  if (c.watcher_task) {
    if (c.request.system) {
      return usage("this system has no system units: give --user (the settings and "
                   "tobrax-watch's logon task)");
    }
    // Set after the test of --no-units above, so that --remove is still accepted here. It makes
    // enabled() answer true, and set_up then asks for no unit to be enabled.
    c.no_units = true;
  }
  // root is put in front of absolute paths as plain text: "/mnt" gives "/mnt/etc/systemd/system".
  // A relative folder would make the result depend on where the command was started.
  if (!c.root.empty() && (c.root[0] != '/' || !c.request.system)) {
    return usage("--root takes a folder from / and goes with --system");
  }
  char folder[host::kHostPathSize];
  if (int error = host::own_folder(folder, sizeof folder); error != 0) {
    return fail(tools::kExitCannotRun, "cannot find my own folder: " + host::error_text(error));
  }
  c.own_folder = folder;
  if (c.request.system) {
    c.request.settings_dir = c.root + tools::kSystemSettingsDir;
    c.request.unit_dir = c.root + "/etc/systemd/system";
  } else {
    // This comes before the branch to remove, so root is turned away from --user in both
    // directions.
    if (c.as_root) {
      return fail(tools::kExitNoPermission,
                  "--user sets up the sysop's own units: run it as the sysop, not as root "
                  "(or give --system --account NAME)");
    }
    c.request.settings_dir = tools::user_settings_dir();
    if (c.request.settings_dir.empty()) {
      return fail(tools::kExitBadConfig, "neither XDG_CONFIG_HOME nor HOME is set");
    }
  }
  // Left here because the tests below ask for options that a removal does not use.
  if (options.has("--remove")) return remove(c);

  c.request.bulletin = options.value("--bulletin");
  if (!full_dos_path(c.request.bulletin)) {
    return usage("--bulletin takes the plain bulletin's full DOS path, such as C:\\BBS\\BLT10");
  }
  c.request.program = options.value("--program", "TOBRAXM");
  if (c.request.program != "TOBRAXM" && c.request.program != "TOBRAXS") {
    return usage("--program is TOBRAXM or TOBRAXS");
  }
  c.request.html = options.value("--html");
  if (c.request.system) {
    if (!options.has("--account")) return usage("--system needs --account NAME");
    if (std::string e2 = host::find_account(options.value("--account"), &c.account);
        !e2.empty()) {
      return fail(tools::kExitNoPermission, e2);
    }
    // Without root the program cannot take on another account, so the account named must be the
    // one it runs as. Accounts are compared by uid, not by the name typed.
    if (!c.as_root && c.account.uid != host::running_account().uid) {
      return fail(tools::kExitNoPermission,
                  "system units for another account are set up as root (the BBS's files "
                  "are then read as " + c.account.name + ")");
    }
    c.request.account = c.account.name;
    c.request.group = c.account.group;
  }
  if (options.has("--dosbox-conf")) {
    // Has to come before the getenv below and before the search, which takes its drive map from
    // the environment. The option replaces an inherited value.
    host::set_environment("TOBRAX_DOSBOX_CONF", options.value("--dosbox-conf").c_str());
  }
  if (const char* conf = std::getenv("TOBRAX_DOSBOX_CONF"); conf != nullptr && *conf != '\0') {
    c.request.drives.push_back({"TOBRAX_DOSBOX_CONF", conf});
  }
  // Variables that are set but empty count as unset. The pairs of name and value go into the
  // request, so the plan holds the drive map this search used.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("TOBRAX_DRIVE_") + letter;
    if (const char* d = std::getenv(name.c_str()); d != nullptr && *d != '\0') {
      c.request.drives.push_back({name, d});
    }
  }
  if (c.request.drives.empty()) {
    return usage("no drive map: give --dosbox-conf FILE or set TOBRAX_DRIVE_X");
  }
  return set_up(c);
}
