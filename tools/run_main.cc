// tobrax-run: runs TOBRAXM (or TOBRAXS) for one node of a BBS, as the
// systemd units tobrax@.service (system and user) do after every call. The
// node is named by the unit's instance, the node directory escaped with
// systemd-escape --path; the bulletin, the drive map and the program come
// from <instance>.conf (tools/instance_settings.h).
//
// It runs as the account the service manager gives it and never changes
// user or groups; it refuses to run as root. The program runs as a child,
// and each run ends in one line on standard error with a journald priority
// prefix: the caller listed, the caller already on top, or the failure with
// why it failed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/bulletin_lock.h"
#include "host/dos_path.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/file_io.h"
#include "host/launch.h"
#include "host/link_target.h"
#include "tools/inspect/lookup_report.h"
#include "tools/instance_settings.h"
#include "tools/options.h"
#include "tools/terminal_text.h"

namespace {

// Exit statuses of the launcher itself (sysexits.h): once the program runs,
// its own status is the unit's.
constexpr int kCheckFailed = 1;
constexpr int kUsage = 64;
constexpr int kNoNode = 66;
constexpr int kCannotRun = 71;
constexpr int kNoPermission = 77;
constexpr int kBadConfig = 78;

// journald reads these at the start of each line of standard error.
constexpr const char* kError = "<3>";
constexpr const char* kWarning = "<4>";
constexpr const char* kInfo = "<6>";

constexpr const char* kUsageText =
    "usage: tobrax-run [--check] [--config-dir DIR] INSTANCE\n"
    "       tobrax-run --version\n"
    "  INSTANCE  the node directory, escaped as systemd-escape --path does\n"
    "            (/srv/bbs/BBS/NODE1 is srv-bbs-BBS-NODE1)\n"
    "  --check   check the node and its configuration, run nothing\n"
    "  --config-dir DIR  where INSTANCE.conf lies (default ~/.config/tobrax\n"
    "            when it holds it, else /etc/tobrax)\n"
    "  --version print the version\n";

constexpr size_t kMaxBulletinPath = 80;
constexpr size_t kMaxOutput = 16 * 1024;

// Bytes from the BBS's files and the programs, fit for one journal line.
std::string escaped(const std::string& text) { return tools::journal_escaped(text); }

void log_line(const char* priority, const std::string& text) {
  std::fprintf(stderr, "%stobrax-run: %s\n", priority, text.c_str());
}

int fail(int status, const std::string& what) {
  log_line(kError, what);
  return status;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool on_drive(const std::string& path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

// Quoted for a POSIX shell when it needs it.
std::string shell_quoted(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) {
    if (!(is_letter(c) || (c >= '0' && c <= '9') || std::string("-_./:=@%+,").find(c) !=
                                                         std::string::npos)) {
      plain = false;
    }
  }
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Why a drive is unmapped, or "".
std::string drive_text(const std::string& dos_path) {
  if (!on_drive(dos_path)) return "";
  const char letter = static_cast<char>(dos_path[0] & ~0x20);
  char text[512];
  if (host::drive_problem_text(letter, text, sizeof text)) {
    return std::string("drive ") + letter + ": " + text;
  }
  if (host::drive_folder(letter) == nullptr) {
    return std::string("drive ") + letter + ": is not mapped (set TOBRAX_DOSBOX_CONF or " +
           "TOBRAX_DRIVE_" + letter + ")";
  }
  return "";
}

std::string check_bulletin(const std::string& bulletin) {
  if (bulletin.empty()) return "TOBRAX_BULLETIN is not given";
  if (bulletin.size() > kMaxBulletinPath) return "TOBRAX_BULLETIN is longer than 80 characters";
  const bool host_path = bulletin.size() >= 2 && bulletin[0] == '/';
  if (!host_path && (!on_drive(bulletin) || bulletin.size() < 4 ||
                     (bulletin[2] != '\\' && bulletin[2] != '/'))) {
    return "TOBRAX_BULLETIN must be a full DOS path such as C:\\BBS\\BLT10, or a host path "
           "from /";
  }
  char resolved[host::kHostPathSize];
  if (host::resolve_dos_path(bulletin.c_str(), true, resolved, sizeof resolved) == 0) return "";
  if (const std::string drive = drive_text(bulletin); !drive.empty()) {
    return "TOBRAX_BULLETIN " + bulletin + ": " + drive;
  }
  return "TOBRAX_BULLETIN " + bulletin + ": its folder does not exist";
}

std::string check_node(const std::string& node_dir) {
  if (!host::file_identity(node_dir).exists) {
    return "node directory " + node_dir + " does not exist";
  }
  for (const char* name : {"QORBBS.CNF", "QORMENU.CNF"}) {
    if (!host::file_identity(node_dir + "/" + name).exists) {
      return "node directory " + node_dir + " holds no " + name +
             " (spelled so: the path unit watches that name)";
    }
  }
  return "";
}

// The host file a bulletin's DOS path stands for, links followed: where its
// replacement is made.
std::string bulletin_file(const std::string& dos_path, int* error) {
  char path[host::kHostPathSize];
  *error = host::resolve_dos_target(dos_path.c_str(), path, sizeof path);
  return *error == 0 ? std::string(path) : std::string();
}

std::string lock_file_of(const std::string& plain_file) {
  const size_t slash = plain_file.rfind('/');
  return plain_file.substr(0, slash + 1) + "." + plain_file.substr(slash + 1) + ".tobrax-lock";
}

// ---------------------------------------------------------------------------
// Why a run fails, or would: the reading side from the lookup the program
// makes (through the engine, every file read-only), the writing side from
// probes of the files the program opens read-write and of the bulletins.

std::string file_text(const inspect::NamedFile& f) {
  const host::DosPathExplanation& p = f.path;
  std::string text = f.role + " " + escaped(p.dos_path);
  if (p.drive.letter != 0 && !p.drive.mapped) {
    std::string problem = p.drive.problem;
    if (problem.rfind("unmapped: ", 0) == 0) problem.erase(0, 10);
    return text + ": drive " + std::string(1, p.drive.letter) + ": is not mapped" +
           (problem.empty() ? "" : ": " + escaped(problem));
  }
  if (p.drive.letter != 0) {
    text += " (drive " + std::string(1, p.drive.letter) + ": is " + escaped(p.drive.directory) +
            " from " + p.drive.source + ")";
  }
  if (p.error == 0) return text + " is " + escaped(p.resolved);
  text += ": not found at " + escaped(p.spelled);
  if (!p.missing.empty()) {
    text += ", \"" + escaped(p.missing) + "\" is not in " + escaped(p.missing_in);
  }
  return text;
}

std::string reading_side(const inspect::LookupReport& r) {
  std::string text = std::string("at ") + inspect::lookup_step_name(r.failed) + ": " +
                     escaped(inspect::lookup_reason(r));
  for (const inspect::NamedFile& f : r.files) {
    if (f.path.error != 0 || (f.path.drive.letter != 0 && !f.path.drive.mapped)) {
      text += "; " + file_text(f);
    }
  }
  return text;
}

// The files the program opens read-write, as it opens them. "" when all
// open.
std::string read_write_problems(const inspect::LookupReport& r) {
  std::vector<std::string> names{r.user_file_path + ".DAT", r.user_file_path + ".IDX"};
  if (r.multi_node) names.push_back(r.lock_file_path + ".DAT");
  std::string text;
  for (const std::string& name : names) {
    int error = 0;
    const int handle = host::open_existing(name.c_str(), host::Access::read_write,
                                           host::Sharing::deny_none, &error);
    if (handle >= 0) {
      host::close_file(handle);
      continue;
    }
    char resolved[host::kHostPathSize] = "";
    host::resolve_dos_path(name.c_str(), false, resolved, sizeof resolved);
    if (!text.empty()) text += "; ";
    text += escaped(name) + " (" + escaped(resolved) + ") cannot be opened for reading and " +
            "writing: DOS error " + std::to_string(error) +
            (error == host::kAccessDenied ? " (access denied: the program writes its mode "
                                            "word there; give the account write access)"
             : error == host::kNoSuchFile ? " (missing)"
                                          : "");
  }
  return text;
}

// The bulletin folder and the pair's lock. lock_wait_ms 0: one try.
std::string writing_side(const std::string& bulletin, long lock_wait_ms) {
  std::string text;
  auto add = [&text](const std::string& what) { text += (text.empty() ? "" : "; ") + what; };
  for (const std::string& dos : {bulletin, bulletin + "G"}) {
    int error = 0;
    const std::string file = bulletin_file(dos, &error);
    if (error != 0) {
      add(escaped(dos) + ": " +
          (error == host::kLinkLoop ? std::string("a link chain that loops or is longer than 40")
                                    : "cannot be resolved (error " + std::to_string(error) + ")"));
      continue;
    }
    if (int e = host::probe_new_file_beside(file); e != 0) {
      add("no new file can be made beside " + escaped(file) + ": " + host::error_text(e) +
          " (the account needs write access to the folder; system units: ReadWritePaths=)");
    }
  }
  if (!text.empty()) return text;
  host::BulletinLock lock;
  const int error = host::bulletin_lock_take(bulletin.c_str(), lock_wait_ms, lock);
  host::bulletin_lock_release(lock);
  int ignored = 0;
  const std::string lock_file = lock_file_of(bulletin_file(bulletin, &ignored));
  if (error == host::kLockWaitExpired) {
    const std::string holder = host::lock_holder(lock_file);
    add("the pair's lock " + escaped(lock_file) + " is held" +
        (holder.empty() ? std::string() : " by " + holder) + " (a run waits for it at most " +
        std::to_string(host::bulletin_lock_wait_ms() / 1000.0).substr(0, 4) +
        " s; TOBRAX_LOCK_WAIT raises the bound)");
  } else if (error != 0) {
    add("the pair's lock " + escaped(lock_file) + " cannot be had: " + host::error_text(error));
  }
  return text;
}

// ---------------------------------------------------------------------------

struct Node {
  std::string instance;
  std::string node_dir;
  std::string program;       // "TOBRAXM" or "TOBRAXS"
  std::string program_path;  // beside tobrax-run
  std::string bulletin;
  tools::InstanceSettings settings;
};

inspect::LookupReport lookup(const Node& node) {
  inspect::LookupReport report;
  inspect::explain_lookup(node.program == "TOBRAXS" ? EngineVariant::single_user
                                                   : EngineVariant::shared_access,
                          node.node_dir, report);
  return report;
}

// The program's message: its output without the banner, BEL and CR bytes.
std::string program_message(const std::string& output) {
  std::string text;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line;
    for (char c : output.substr(at, end - at)) {
      if (c != '\a' && c != '\r') line += c;
    }
    at = end + 1;
    if (line.empty() || line.rfind("TOBRAX v", 0) == 0) continue;
    text += (text.empty() ? "" : " / ") + line;
  }
  return escaped(text);
}

int check(const Node& node) {
  int problems = 0;
  auto problem = [&problems](const std::string& text) {
    std::printf("problem: %s\n", text.c_str());
    ++problems;
  };
  std::printf("settings: %s\n", node.settings.file.c_str());
  for (const char letter : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    if (const char* folder = host::drive_folder(letter)) {
      std::printf("drive %c: %s\n", letter, folder);
    }
  }
  const inspect::LookupReport report = lookup(node);
  if (report.failed != inspect::LookupStep::done &&
      !(report.failed == inspect::LookupStep::search && report.isam_error == 101)) {
    problem("the lookup of the node's last caller stops " + reading_side(report) +
            " (map the drive, or mend the data directory in QORBBS.CNF or its files; "
            "tobrax-inspect --instance " + node.instance + " lookup shows each step)");
  } else if (!report.found) {
    problem("the node's last caller \"" + escaped(report.caller_name) + "\" is not found: " +
            escaped(inspect::lookup_reason(report)) +
            "; the bulletin would list an empty From and 0 calls (tobrax-inspect lookup " +
            node.node_dir + " shows the search)");
  } else {
    std::printf("caller: \"%s\" found, record %d\n", escaped(report.caller_name).c_str(),
                report.record_position);
  }
  if (report.user_index_no >= 0 || report.failed == inspect::LookupStep::done) {
    if (std::string e = read_write_problems(report); !e.empty()) problem(e);
  }
  if (std::string e = writing_side(node.bulletin, 1000); !e.empty()) problem(e);
  if (!host::twin_is_83_name(node.bulletin.c_str())) {
    std::printf("warning: the twin %sG is not an 8.3 name: DOS under DOSBox sees it only "
                "through an alias (a plain bulletin name of at most 7 characters and no "
                "extension, such as BLT10, leaves room for the G)\n",
                escaped(node.bulletin).c_str());
  }
  std::printf("command: %s %s %s\n", shell_quoted(node.program_path).c_str(),
              shell_quoted(node.node_dir).c_str(), shell_quoted(node.bulletin).c_str());
  if (problems != 0) {
    std::printf("%d problem%s found\n", problems, problems == 1 ? "" : "s");
    return kCheckFailed;
  }
  std::printf("sound: a run has what it needs\n");
  return 0;
}

// Runs the publishing tool beside tobrax-run (else on PATH) for each file
// the settings name. A failure is a warning and changes no status.
void publish(const Node& node, const std::string& folder) {
  char plain[host::kHostPathSize];
  if (host::resolve_dos_path(node.bulletin.c_str(), true, plain, sizeof plain) != 0) return;
  const std::string beside = folder + "/tobrax-html";
  const bool own = host::is_executable(beside);
  const std::string tool = own ? beside : "tobrax-html";
  const std::string twin = std::string(plain) + "G";
  struct Job {
    const char* setting;
    std::vector<std::string> args;
  };
  const std::string html = node.settings.value("TOBRAX_HTML");
  const std::string json = node.settings.value("TOBRAX_JSON");
  const Job jobs[] = {{"TOBRAX_HTML", {tool, twin, html}},
                      {"TOBRAX_JSON", {tool, "--json", plain, json}}};
  for (const Job& job : jobs) {
    if (job.args.back().empty()) continue;
    host::ChildRun run;
    const int error = host::run_child(tool, job.args, !own, kMaxOutput, &run);
    std::string why;
    if (error != 0) {
      why = "cannot run " + tool + ": " + host::error_text(error);
    } else if (run.status != 0) {
      why = tool + (run.status < 0 ? " ended by signal " + std::to_string(run.signal)
                                   : " ended with status " + std::to_string(run.status));
      if (const std::string said = program_message(run.output); !said.empty()) {
        why += ": " + said;
      }
    }
    if (!why.empty()) {
      log_line(kWarning, node.instance + ": " + job.setting + " " + escaped(job.args.back()) +
                             " not published: " + why);
    }
  }
}

int run(const Node& node, const std::string& folder) {
  int error = 0;
  const std::string plain = bulletin_file(node.bulletin, &error);
  const std::string twin = bulletin_file(node.bulletin + "G", &error);
  const host::FileIdentity plain_before = host::file_identity(plain);
  const host::FileIdentity twin_before = host::file_identity(twin);

  host::ChildRun child;
  if (int e = host::run_child(node.program_path, {node.program_path, node.node_dir, node.bulletin},
                              false, kMaxOutput, &child);
      e != 0) {
    return fail(kCannotRun, node.instance + ": cannot run " + node.program_path + ": " +
                                host::error_text(e));
  }
  const bool replaced = !(host::file_identity(plain) == plain_before) ||
                        !(host::file_identity(twin) == twin_before);
  const inspect::LookupReport report = lookup(node);
  const std::string caller = "\"" + escaped(report.caller_name) + "\"";
  const std::string where = escaped(node.bulletin);
  if (child.status == 0 && replaced) {
    if (report.found) {
      log_line(kInfo, node.instance + ": " + caller + " listed in " + where + " (" +
                          std::to_string(report.calls) + " calls)");
    } else {
      log_line(kWarning, node.instance + ": " + caller + " listed in " + where +
                             " with an empty From and 0 calls: " +
                             escaped(inspect::lookup_reason(report)));
    }
    publish(node, folder);
    return 0;
  }
  if (child.status == 0) {
    log_line(kInfo, node.instance + ": " + caller + " already heads " + where +
                        ": nothing written");
    return 0;
  }
  std::string text = node.instance + ": " + node.program +
                     (child.status < 0 ? " ended by signal " + std::to_string(child.signal)
                                       : " failed with status " + std::to_string(child.status));
  if (const std::string said = program_message(child.output); !said.empty()) {
    text += ", \"" + said + "\"";
  }
  std::string why;
  if (child.status == 255) {
    why = writing_side(node.bulletin, 0);
  } else if (report.failed != inspect::LookupStep::done &&
             report.failed != inspect::LookupStep::search &&
             report.failed != inspect::LookupStep::record) {
    why = reading_side(report);
  } else {
    why = read_write_problems(report);
  }
  log_line(kError, text + (why.empty() ? "" : ": " + why));
  return child.status < 0 ? 128 + child.signal : child.status;
}

constexpr tools::KnownOption kOptions[] = {
    {"--check", false}, {"--config-dir", true}, tools::kVersionOption, {"--help", false}};

}  // namespace

int main(int argc, char** argv) {
  tools::ParsedOptions options;
  std::string e;
  if (!tools::parse_options(tools::Arguments(argv + 1, argv + argc), kOptions, &options, &e)) {
    std::fprintf(stderr, "%stobrax-run: %s\n%s", kError, e.c_str(), kUsageText);
    return kUsage;
  }
  if (options.has("--help") ||
      (options.operands.size() == 1 && options.operands[0] == "-h")) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  if (options.has("--version")) {
    tools::print_version("tobrax-run");
    return 0;
  }
  if (options.operands.size() != 1) {
    std::fprintf(stderr, "%stobrax-run: %s\n%s", kError,
                 options.operands.empty() ? "no instance given" : "more than one instance",
                 kUsageText);
    return kUsage;
  }
  Node node;
  node.instance = options.operands[0];
  const host::Account account = host::running_account();
  if (account.uid == 0) {
    return fail(kNoPermission,
                node.instance + ": refusing to run as root: the program and its checks run "
                "as the BBS's account, which the service manager gives (system units: "
                "systemctl edit 'tobrax@" + node.instance + ".service', and add [Service] "
                "User=ACCOUNT Group=GROUP ReadWritePaths=\"BULLETIN-FOLDER\" \"DATA-DIRECTORY\")");
  }
  if (std::string e2 = tools::unescape_instance(node.instance, &node.node_dir); !e2.empty()) {
    return fail(kUsage, "instance \"" + escaped(node.instance) +
                            "\" is not a node directory escaped with systemd-escape --path: " +
                            e2);
  }
  tools::complete_account_environment();
  const std::string file =
      tools::instance_settings_path(node.instance, options.value("--config-dir"));
  if (std::string e2 = tools::read_instance_settings(file, &node.settings); !e2.empty()) {
    return fail(e2.find("owned by") != std::string::npos ||
                        e2.find("writable by") != std::string::npos ||
                        e2.find("symbolic link") != std::string::npos
                    ? kNoPermission
                    : kBadConfig,
                escaped(e2));
  }
  if (std::string e2 = tools::apply_instance_environment(node.settings); !e2.empty()) {
    return fail(kCannotRun, e2);
  }
  const host::DosboxConfStatus conf = host::dosbox_conf_status();
  if (conf.state == host::DosboxConfState::unreadable) {
    return fail(kBadConfig, std::string("TOBRAX_DOSBOX_CONF ") + conf.path + ": " + conf.detail);
  }
  node.program = node.settings.values.count("TOBRAX_PROGRAM") != 0
                     ? node.settings.value("TOBRAX_PROGRAM")
                     : "TOBRAXM";
  if (node.program != "TOBRAXM" && node.program != "TOBRAXS") {
    return fail(kBadConfig, file + ": TOBRAX_PROGRAM must be TOBRAXM or TOBRAXS");
  }
  if (std::string e2 = check_node(node.node_dir); !e2.empty()) return fail(kNoNode, e2);
  node.bulletin = node.settings.value("TOBRAX_BULLETIN");
  if (std::string e2 = check_bulletin(node.bulletin); !e2.empty()) {
    return fail(kBadConfig, file + ": " + e2);
  }
  char folder[host::kHostPathSize];
  if (int error = host::own_folder(folder, sizeof folder); error != 0) {
    return fail(kCannotRun, "cannot find my own folder: " + host::error_text(error));
  }
  node.program_path = std::string(folder) + "/" + node.program;
  if (options.has("--check")) return check(node);
  return run(node, folder);
}
