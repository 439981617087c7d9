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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/bulletin_lock.h"
#include "host/dos_path.h"
#include "host/dos_path_explain.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/file_io.h"
#include "host/host_folder.h"
#include "host/launch.h"
#include "host/link_target.h"
#include "tools/inspect/lookup_report.h"
#include "tools/instance_settings.h"
#include "tools/journal_status.h"
#include "tools/launcher.h"
#include "tools/options.h"
#include "tools/run_publishing.h"
#include "tools/terminal_text.h"
#include "tools/unit_dropins.h"

namespace {

// Exit statuses of the launcher itself (tools/journal_status.h): once the
// program runs, its own status is the unit's.
constexpr int kCheckFailed = 1;
constexpr int kUsage = tools::kExitUsage;
constexpr int kNoNode = tools::kExitNoNode;
constexpr int kCannotRun = tools::kExitCannotRun;
constexpr int kNoPermission = tools::kExitNoPermission;
constexpr int kBadConfig = tools::kExitBadConfig;

// journald reads these at the start of each line of standard error.
constexpr const char* kError = tools::kJournalError;
// Used when a run did its work but something needs a look: the caller was listed without a user
// record, or publishing warned. The exit status is still 0 then.
constexpr const char* kWarning = tools::kJournalWarning;
constexpr const char* kInfo = tools::kJournalInfo;

// Goes to standard output for --help, and to standard error below the reason when the command line
// is wrong.
constexpr const char* kUsageText =
    "usage: tobrax-run [--check] [--config-dir DIR] INSTANCE\n"
    "       tobrax-run --version\n"
    "  INSTANCE  the node directory, escaped as systemd-escape --path does\n"
    "            (/srv/bbs/BBS/NODE1 is srv-bbs-BBS-NODE1)\n"
    "  --check   check the node and its configuration, run nothing\n"
    "  --config-dir DIR  where INSTANCE.conf lies (default ~/.config/tobrax\n"
    "            when it holds it, else /etc/tobrax)\n"
    "  --version print the version\n";


// Bytes from the BBS's files and the programs, fit for one journal line.
std::string escaped(const std::string& text) { return tools::journal_escaped(text); }

// Prints text as it stands. The priority holds for one line, so a newline in text would start a
// second line without one: put foreign bytes through escaped() first.
void log_line(const char* priority, const std::string& text) {
  std::fprintf(stderr, "%stobrax-run: %s\n", priority, text.c_str());
}

// Hands status back so that a caller can log and leave in one statement.
int fail(int status, const std::string& what) {
  log_line(kError, what);
  return status;
}

// ASCII letters alone, whatever the locale, since drive letters are A to Z.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Looks at the first two characters and no further: "C:" and "C:BLT10" both pass, so a caller that
// needs a full path must test the separator itself.
bool on_drive(const std::string& path) {
  return path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
}

// Quoted for a POSIX shell when it needs it.
std::string shell_quoted(const std::string& word) {
  // An empty word counts as not plain, so it comes out as '' and stays an argument of its own.
  bool plain = !word.empty();
  for (char c : word) {
    // A list of what may stand unquoted. Anything else, such as a blank, $, ~ or a backslash,
    // forces quotes: C:\BBS\BLT10 is shown as 'C:\BBS\BLT10'.
    if (!(is_letter(c) || (c >= '0' && c <= '9') || std::string("-_./:=@%+,").find(c) !=
                                                         std::string::npos)) {
      plain = false;
    }
  }
  if (plain) return word;
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
  // it again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What maps a drive that nothing maps now.
std::string unmapped_fix(char letter) {
  const std::string variable = std::string("TOBRAX_DRIVE_") + letter;
  const host::DosboxConfStatus conf = host::dosbox_conf_status();
  // Without a configuration there is no file to name, so the advice offers both ways to map a
  // drive. In the other states it names the file, and drive_text has already asked for a more
  // exact problem.
  if (conf.state == host::DosboxConfState::not_set) {
    return "set TOBRAX_DOSBOX_CONF to the BBS's DOSBox configuration, or " + variable;
  }
  return std::string("TOBRAX_DOSBOX_CONF ") + escaped(conf.path) + " mounts no " + letter +
         ": add a mount " + letter + " line to its [autoexec], or set " + variable;
}

// Why a drive is unmapped, or "".
std::string drive_text(const std::string& dos_path) {
  // Host paths from / have no drive, so they give "" and the caller goes on to its next
  // explanation.
  if (!on_drive(dos_path)) return "";
  // Clearing bit 0x20 makes an ASCII letter upper case: 'c' (0x63) becomes 'C' (0x43). This holds
  // for letters alone, which on_drive has just made sure of.
  const char letter = static_cast<char>(dos_path[0] & ~0x20);
  char text[512];
  // The recorded problem of this drive comes before the general "is not mapped", because it says
  // more.
  if (host::drive_problem_text(letter, text, sizeof text)) {
    return std::string("drive ") + letter + ": " + text;
  }
  if (host::drive_folder(letter) == nullptr) {
    return std::string("drive ") + letter + ": is not mapped (" + unmapped_fix(letter) + ")";
  }
  return "";
}

// Returns "" for a usable bulletin. The tests run from the outside in (no value, wrong shape,
// drive, folder), so the message names the first thing to mend.
std::string check_bulletin(const std::string& bulletin) {
  if (bulletin.empty()) {
    return "TOBRAX_BULLETIN is not given (name the plain bulletin, such as C:\\BBS\\BLT10)";
  }
  // A lone "/" names no file, hence at least two characters.
  const bool host_path = bulletin.size() >= 2 && bulletin[0] == '/';
  // The shortest DOS path accepted is a drive, a separator and one character, such as C:\X.
  // "C:BLT10" is refused because its third character is no separator; "C:/BBS/BLT10" passes.
  if (!host_path && (!on_drive(bulletin) || bulletin.size() < 4 ||
                     (bulletin[2] != '\\' && bulletin[2] != '/'))) {
    return "TOBRAX_BULLETIN " + escaped(bulletin) +
           ": must be a full DOS path such as C:\\BBS\\BLT10, or a host path from /";
  }
  char resolved[host::kHostPathSize];
  // A path that resolves ends the check here. What follows just looks for the reason of a failure,
  // and puts it down to the drive or the folder, not to a bulletin that is still to be made.
  if (host::resolve_dos_path(bulletin.c_str(), true, resolved, sizeof resolved) == 0) return "";
  if (const std::string drive = drive_text(bulletin); !drive.empty()) {
    return "TOBRAX_BULLETIN " + escaped(bulletin) + ": " + drive;
  }
  // The path as spelled on the host is the fallback; when the explanation knows which component is
  // missing, that component and the folder it was sought in replace it.
  const host::DosPathExplanation p = host::explain_dos_path(bulletin);
  std::string where = p.spelled.empty() ? std::string() : " " + escaped(p.spelled);
  if (!p.missing.empty()) {
    where = ": \"" + escaped(p.missing) + "\" is not in " + escaped(p.missing_in);
  }
  return "TOBRAX_BULLETIN " + escaped(bulletin) + ": its folder does not exist" + where + ": " +
         host::error_text(ENOENT) + " (make the folder, or mend the path)";
}

// Returns "" or the first thing missing; a second missing file shows up once the first is mended.
std::string check_node(const std::string& node_dir) {
  if (!host::file_identity(node_dir).exists) {
    return "node directory " + node_dir + " does not exist: " + host::error_text(ENOENT) +
           " (the instance is the node directory escaped with systemd-escape --path)";
  }
  // The names are put straight onto the host path, without DOS name matching, so on a
  // case-sensitive file system "qorbbs.cnf" does not count.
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
  // Both "" and *error tell of a failure. The path is used just when *error is 0, and error must
  // not be null.
  return *error == 0 ? std::string(path) : std::string();
}

// /srv/bbs/BLT10 gives /srv/bbs/.BLT10.tobrax-lock, in the folder of the plain file.
// host::bulletin_lock_take is handed the bulletin and not this name, so messages name the right
// file only while both sides build it alike.
std::string lock_file_of(const std::string& plain_file) {
  const size_t slash = host::last_separator(plain_file);
  return plain_file.substr(0, slash + 1) + "." + plain_file.substr(slash + 1) + ".tobrax-lock";
}

// For a file directly under the root, such as /BLT10, the part before the slash is empty, so "/"
// is given instead.
std::string folder_of(const std::string& host_path) {
  const size_t slash = host::last_separator(host_path);
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// ", and DOS under DOSBox lists it as ALIAS" for a host file whose name is no
// DOS name, from its folder as the host reads it; "" otherwise.
std::string dos_listing(const std::string& host_file) {
  // The alias is worked out from the whole folder at once, since the number in a short name
  // depends on the other names there. dos_names runs parallel to names, so the index found in one
  // serves for the other. An unreadable folder gives "", as the listing is an extra and no
  // finding.
  const size_t slash = host::last_separator(host_file);
  const std::string name = host_file.substr(slash + 1);
  std::vector<std::string> names;
  if (host::is_dos_83_name(name.data(), name.size()) ||
      !host::host_folder_names(folder_of(host_file).c_str(), names)) {
    return "";
  }
  std::vector<std::string> dos_names;
  std::vector<int> numbers;
  host::dosbox_short_names(names, dos_names, numbers);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return ", and DOS under DOSBox lists it as " + escaped(dos_names[i]);
  }
  return "";
}

// ---------------------------------------------------------------------------
// Why a run fails, or would: the reading side from the lookup the program
// makes (through the engine, every file read-only), the writing side from
// probes of the files the program opens read-write and of the bulletins.

std::string file_text(const inspect::NamedFile& f) {
  // One file of the lookup in words, with three outcomes: its drive is not mapped, it was found,
  // or it was not found, with the missing component if known. A drive letter of 0 stands for a
  // path without a drive.
  const host::DosPathExplanation& p = f.path;
  std::string text = f.role + " " + escaped(inspect::shown_path(p.dos_path));
  if (p.drive.letter != 0 && !p.drive.mapped) {
    std::string problem = p.drive.problem;
    // "unmapped: " is 10 characters; it is cut off because the sentence already says "is not
    // mapped".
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

// Begins with "at STEP", so that it reads on after "stops " in check() and after the colon in
// run().
std::string reading_side(const inspect::LookupReport& r) {
  std::string text = std::string("at ") + inspect::lookup_step_name(r.failed) + ": " +
                     escaped(inspect::lookup_reason(r));
  for (const inspect::NamedFile& f : r.files) {
    // Files that were found are left out, so the text holds what stands in the way. An unmapped
    // drive counts even when the path carries no error.
    if (f.path.error != 0 || (f.path.drive.letter != 0 && !f.path.drive.mapped)) {
      text += "; " + file_text(f);
    }
  }
  return text;
}

// The files the program opens read-write, as it opens them. "" when all
// open.
std::string read_write_problems(const inspect::LookupReport& r) {
  // user_file_path comes without an extension; the data file and its index are tried separately,
  // as either may have the wrong permissions.
  std::vector<std::string> names{r.user_file_path + ".DAT", r.user_file_path + ".IDX"};
  // The lock file is tried only when the lookup reports a multi-node set-up.
  if (r.multi_node) names.push_back(r.lock_file_path + ".DAT");
  std::string text;
  for (const std::string& name : names) {
    int error = 0;
    // Opens existing files only, so the probe creates nothing, and deny_none leaves them open to
    // other nodes meanwhile. Each handle is closed at once.
    const int handle = host::open_existing(name.c_str(), host::Access::read_write,
                                           host::Sharing::deny_none, &error);
    if (handle >= 0) {
      host::close_file(handle);
      continue;
    }
    // Starts empty and the result of the resolving is not tested: the path is there for the
    // message, and the open error is reported with or without it.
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
  // Joins the findings with "; ", so that they fit the single line a run may write.
  auto add = [&text](const std::string& what) { text += (text.empty() ? "" : "; ") + what; };
  // A run writes two files, the plain bulletin and its twin with G added: C:\BBS\BLT10 and
  // C:\BBS\BLT10G. They are tried separately because links may lead them to different folders.
  for (const std::string& dos : {bulletin, bulletin + "G"}) {
    int error = 0;
    const std::string file = bulletin_file(dos, &error);
    if (error != 0) {
      // Without a host file there is no folder to probe, so this one is reported and the loop goes
      // on to the other.
      add(escaped(dos) + ": " +
          (error == host::kLinkLoop ? std::string("a link chain that loops or is longer than 40")
                                    : "cannot be resolved (error " + std::to_string(error) + ")"));
      continue;
    }
    // The probe is made beside the file that links lead to, since the replacement is made there
    // and not beside the link.
    if (int e = host::probe_new_file_beside(file); e != 0) {
      add("no new file can be made beside " + escaped(file) + ": " + host::error_text(e) +
          " (the account needs write access to the folder; system units: ReadWritePaths=)");
    }
  }
  // The lock file lies in the plain bulletin's folder, so the lock is tried only once both folders
  // have passed; otherwise one missing permission would be reported twice.
  if (!text.empty()) return text;
  host::BulletinLock lock;
  const int error = host::bulletin_lock_take(bulletin.c_str(), lock_wait_ms, lock);
  // Released at once, whether or not it was taken: the attempt is a probe, and holding on would
  // keep real runs waiting.
  host::bulletin_lock_release(lock);
  int ignored = 0;
  const std::string lock_file = lock_file_of(bulletin_file(bulletin, &ignored));
  // An expired wait means that another process has the pair, which is told apart from a lock that
  // cannot be made or opened.
  if (error == host::kLockWaitExpired) {
    const std::string holder = host::lock_holder(lock_file);
    // The bound shown is the one a run uses, not lock_wait_ms. Four characters of the number are
    // kept: 2500 ms gives "2.500000", shown as 2.50, and 10000 ms is shown as 10.0.
    add("the pair's lock " + escaped(lock_file) + " is held" +
        (holder.empty() ? std::string() : " by " + escaped(holder)) + " (a run waits for it at most " +
        std::to_string(host::bulletin_lock_wait_ms() / 1000.0).substr(0, 4) +
        " s; TOBRAX_LOCK_WAIT raises the bound)");
  } else if (error != 0) {
    add("the pair's lock " + escaped(lock_file) + " cannot be had: " + host::error_text(error));
  }
  return text;
}

// ---------------------------------------------------------------------------

struct Node {
  // Still escaped, as given on the command line; unit names and the advice to run tobrax-inspect
  // are built from it.
  std::string instance;
  // The host path that instance stands for.
  std::string node_dir;
  // Already escaped for the journal, so it goes into messages as it is. When the instance cannot
  // be unescaped, this is the instance itself.
  std::string label;         // what the journal lines name: the node directory
  std::string program;       // "TOBRAXM" or "TOBRAXS"
  std::string program_path;  // beside tobrax-run
  // As the setting spells it, a DOS path or a host path from /; it is resolved anew wherever a
  // host file is needed.
  std::string bulletin;
  tools::InstanceSettings settings;
};

// The variant has to follow the program that will run, or the report would explain a different
// lookup from the one the child makes.
inspect::LookupReport lookup(const Node& node) {
  inspect::LookupReport report;
  inspect::explain_lookup(node.program == "TOBRAXS" ? EngineVariant::single_user
                                                   : EngineVariant::shared_access,
                          node.node_dir, report);
  return report;
}

// ---------------------------------------------------------------------------
// Findings about a node's set-up before anything runs. A run logs the first
// and ends with its status; --check prints each as a problem: line and goes
// on with what can still be checked.

class Findings {
 public:
  // checking is fixed for the whole run and decides whether a finding ends it or is just counted.
  explicit Findings(bool checking) : checking_(checking) {}
  // true when the run stops here.
  bool stop(int status, const std::string& text) {
    // The status is kept in this case alone, so status() has a meaning only after stop() returned
    // true. Callers write: if (found.stop(...)) return found.status();
    if (!checking_) {
      status_ = status;
      log_line(kError, text);
      return true;
    }
    // false lets the caller go on after a problem, so it must leave usable values behind and note
    // what is no longer sound.
    problem(text);
    return false;
  }
  // Goes to standard output without a priority, as it belongs to the report of --check. The count
  // decides the exit status at the end of check().
  void problem(const std::string& text) {
    std::printf("problem: %s\n", text.c_str());
    ++problems_;
  }
  int status() const { return status_; }
  int problems() const { return problems_; }

 private:
  bool checking_;
  int status_ = 0;
  int problems_ = 0;
};

// The fix for a settings file that cannot be used.
std::string settings_fix(const std::string& problem) {
  // Goes by the wording of read_instance_settings, so a changed message there needs a change here.
  // This test must stay ahead of the next one, whose "owned by" would also match and give no
  // advice.
  if (problem.find("owned by uid") != std::string::npos) {
    return " (give it to root or to the account: chown)";
  }
  // These messages point at the line or the permission to mend, so the general advice to write the
  // file would mislead.
  if (problem.find(" line ") != std::string::npos ||
      problem.find("writable by") != std::string::npos ||
      problem.find("owned by") != std::string::npos ||
      problem.find("symbolic link") != std::string::npos) {
    return "";
  }
  return std::string(" (write it: ") +
         "/usr/share/doc/tobrax/examples/tobrax.conf.example shows every setting; "
         "--config-dir names another folder)";
}

// A system unit's view: the folders a run writes, each covered by an entry
// of ReadWritePaths= in the instance's drop-ins (under ProtectSystem=strict
// everything else is read-only), and no entry systemd ignores.
void check_unit_paths(const Node& node, const inspect::LookupReport& report,
                      Findings& found) {
  // Settings from the user's folder belong to a user unit, which the system drop-ins say nothing
  // about.
  if (!tools::is_system_settings_file(node.settings.file)) return;
  const char* root = std::getenv("TOBRAX_UNIT_DROPINS");
  // An empty TOBRAX_UNIT_DROPINS counts as not set.
  const bool named = root != nullptr && root[0] != '\0';
  const std::string units = named ? root : "/etc/systemd/system";
  // For the instance srv-bbs-BBS-NODE1 this is
  // /etc/systemd/system/tobrax@srv-bbs-BBS-NODE1.service.d. The folder of the template,
  // tobrax@.service.d, is read as well, since its drop-ins hold for each instance.
  const std::string instance_dir = units + "/tobrax@" + node.instance + ".service.d";
  const tools::UnitPaths paths =
      tools::unit_read_write_paths({units + "/tobrax@.service.d", instance_dir});
  const std::string edit = "systemctl edit " + shell_quoted("tobrax@" + node.instance + ".service");
  const std::string fix = " (" + edit + ", and add [Service] User=ACCOUNT Group=GROUP "
                          "ReadWritePaths=\"BULLETIN-FOLDER\" \"DATA-DIRECTORY\")";
  // Having no drop-in is a problem only when their folder was named or the settings lie in
  // /etc/tobrax. Settings from another --config-dir may have no system unit at all, so nothing is
  // said of them.
  if (paths.files.empty()) {
    // Settings of the system units' own folder: the unit has no account.
    if (named || node.settings.file.rfind(std::string(tools::kSystemSettingsDir) + "/", 0) == 0) {
      found.problem(escaped(instance_dir) + " holds no drop-in: " + host::error_text(ENOENT) +
                    "; the system unit runs as root and refuses to run" + fix);
    }
    return;
  }
  if (!paths.unreadable.empty()) found.problem(escaped(paths.unreadable));
  // This does not end the check: the paths are still compared, so that one round shows what the
  // drop-in needs.
  if (paths.user.empty()) {
    found.problem("no drop-in of " + escaped(instance_dir) +
                  " gives User=: the system unit runs as root and refuses to run" + fix);
  }
  for (const std::string& word : paths.ignored) {
    found.problem(escaped(word) + ": ReadWritePaths= path is not absolute, systemd ignores it "
                  "(a blank splits an unquoted path: write \"/srv/my bbs\" in double quotes; " +
                  edit + ")");
  }
  // Gathers the folders a run writes to, as host paths with links followed for the bulletin. What
  // cannot be resolved is left out, since it has no folder to compare.
  std::vector<std::pair<std::string, std::string>> written;  // what, host folder
  int error = 0;
  const std::string plain = bulletin_file(node.bulletin, &error);
  if (error == 0) written.push_back({"the bulletin folder", folder_of(plain)});
  // The data directory counts once the lookup has a user index number or is done. check() uses the
  // same condition before its read-write probes; keep the two alike.
  if (report.user_index_no >= 0 || report.failed == inspect::LookupStep::done) {
    char data[host::kHostPathSize];
    if (host::resolve_dos_path((report.user_file_path + ".DAT").c_str(), false, data,
                               sizeof data) == 0) {
      written.push_back({"the data directory", folder_of(data)});
    }
  }
  // Publishing writes as well, so the folder of each job's output needs an entry too.
  for (const tools::PublishJob& job : tools::publish_jobs(node.settings, "tobrax-html", "")) {
    char out[host::kHostPathSize];
    if (host::resolve_dos_path(job.out.c_str(), true, out, sizeof out) == 0) {
      written.push_back({std::string("the folder of ") + job.setting, folder_of(out)});
    }
  }
  // Folders are not merged: when the bulletin and a published page share an uncovered folder, it
  // is reported once for each, with the setting that leads there.
  for (const auto& [what, folder] : written) {
    if (tools::read_write_covers(paths, folder)) continue;
    found.problem(what + " " + escaped(folder) + " is in no ReadWritePaths= entry of " +
                  escaped(instance_dir) +
                  ": the unit mounts it read-only, so a run fails there with "
                  "\"Read-only file system\" (add ReadWritePaths=\"" + escaped(folder) +
                  "\" under [Service]: " + edit + ")");
  }
}

// Prints the findings of --check and returns 0 or 1. With runnable false, the steps that need
// sound settings, node and bulletin are skipped, but the drives, the command and the count are
// still shown.
int check(const Node& node, const std::string& folder, Findings& found, bool runnable) {
  for (const char letter : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    if (const char* drive = host::drive_folder(letter)) {
      std::printf("drive %c: %s\n", letter, escaped(drive).c_str());
    }
  }
  if (runnable) {
    const inspect::LookupReport report = lookup(node);
    // A search that ends with isam_error 101 is not treated as a lookup that stopped; it goes on
    // to the branches below, which judge it by report.found.
    if (report.failed != inspect::LookupStep::done &&
        !(report.failed == inspect::LookupStep::search && report.isam_error == 101)) {
      found.problem("the lookup of the node's last caller stops " + reading_side(report) +
                    (report.unopened.empty()
                         ? " (map the drive, or mend the data directory in QORBBS.CNF or its "
                           "files; "
                         : " (") +
                    "tobrax-inspect --instance " + shell_quoted(node.instance) +
                    " lookup shows each step)");
    } else if (!report.found) {
      // A run would still succeed in this case but list an empty entry, so it is told apart from a
      // lookup that cannot finish.
      found.problem("the node's last caller \"" + escaped(report.caller_name) +
                    "\" is not found: " + escaped(inspect::lookup_reason(report)) +
                    "; the bulletin would list an empty From and 0 calls (tobrax-inspect "
                    "lookup " + shell_quoted(node.node_dir) + " shows the search)");
    } else {
      std::printf("caller: \"%s\" found, record %d\n", escaped(report.caller_name).c_str(),
                  report.record_position);
    }
    // Before this point in the lookup there are no user file names to try.
    if (report.user_index_no >= 0 || report.failed == inspect::LookupStep::done) {
      if (std::string e = read_write_problems(report); !e.empty()) found.problem(e);
    }
    int error = 0;
    const std::string lock_file = lock_file_of(bulletin_file(node.bulletin, &error));
    // Must be asked before writing_side, which takes the lock and may thereby make the file.
    const bool had_lock_file = host::file_identity(lock_file).exists;
    // Waits up to 1000 ms, so that a run that is just finishing is not reported as a held lock.
    if (std::string e = writing_side(node.bulletin, 1000); !e.empty()) found.problem(e);
    // With an error the lock file's name was built from an empty path and says nothing. Otherwise
    // a file that appeared during the probe is mentioned, because it stays behind in the folder.
    if (error == 0 && !had_lock_file && host::file_identity(lock_file).exists) {
      std::printf("lock: %s made now, as a run makes it; it stays%s\n",
                  escaped(lock_file).c_str(), dos_listing(lock_file).c_str());
    }
    // Printed as a warning and not counted, so it does not change the exit status. Seven
    // characters plus the G fill the eight of a DOS name.
    if (!host::twin_is_83_name(node.bulletin.c_str())) {
      std::printf("warning: the twin %sG is not an 8.3 name: DOS under DOSBox sees it only "
                  "through an alias (a plain bulletin name of at most 7 characters and no "
                  "extension, such as BLT10, leaves room for the G)\n",
                  escaped(node.bulletin).c_str());
    }
    for (const std::string& problem : tools::publishing_problems(node.settings, folder)) {
      found.problem(problem);
    }
    // Comes last because it needs the lookup's report for the data directory.
    check_unit_paths(node, report, found);
  }
  // Quoted to be pasted into a shell; the same three words are what run() gives the child.
  std::printf("command: %s %s %s\n", shell_quoted(node.program_path).c_str(),
              shell_quoted(node.node_dir).c_str(), shell_quoted(node.bulletin).c_str());
  // However many problems there are, the status is 1, apart from the statuses the launcher uses
  // when it cannot run.
  if (found.problems() != 0) {
    std::printf("%d problem%s found\n", found.problems(), found.problems() == 1 ? "" : "s");
    return kCheckFailed;
  }
  std::printf("sound: a run has what it needs\n");
  return 0;
}

// Notes which files are there, makes the lookup, runs the program and compares. Status 0 with a
// file replaced means listed, status 0 without means already on top, and anything else is a
// failure to explain.
int run(const Node& node, const std::string& folder) {
  int error = 0;
  const std::string plain = bulletin_file(node.bulletin, &error);
  const std::string twin = bulletin_file(node.bulletin + "G", &error);
  // Taken before the child starts: status 0 alone does not tell whether anything was written, but
  // a changed identity does.
  const host::FileIdentity plain_before = host::file_identity(plain);
  const host::FileIdentity twin_before = host::file_identity(twin);
  // The caller as the program is about to read it: a call that lands on
  // the node while the run goes on is the next run's.
  const inspect::LookupReport report = lookup(node);

  host::ChildRun child;
  // The first argument is the program's own name, argv[0]. The value returned tells of a child
  // that could not be run; a child that ran and failed shows in child.status.
  if (int e = host::run_child(node.program_path, {node.program_path, node.node_dir, node.bulletin},
                              false, tools::kMaxChildOutput, &child);
      e != 0) {
    return fail(kCannotRun, node.label + ": cannot run " + node.program_path + ": " +
                                host::error_text(e));
  }
  // A change in either file counts as a listing.
  const bool replaced = !(host::file_identity(plain) == plain_before) ||
                        !(host::file_identity(twin) == twin_before);
  const std::string caller = "\"" + escaped(report.caller_name) + "\"";
  const std::string where = escaped(node.bulletin);
  if (child.status == 0 && replaced) {
    std::string text = node.label + ": " + caller + " listed in " + where;
    // The number of calls comes from the lookup made before the child ran, as does the caller's
    // name.
    if (report.found) {
      text += " (" + std::to_string(report.calls) + (report.calls == 1 ? " call)" : " calls)");
    } else {
      text += " with an empty From and 0 calls: " + escaped(inspect::lookup_reason(report));
    }
    bool warned = false;
    char plain_host[host::kHostPathSize];
    // Where a host path could itself be read as a DOS path, the bulletin is resolved first and
    // publish gets the host path; elsewhere it gets the setting as it stands.
    if (!host::host_path_reads_as_dos_path()) {
      text += tools::publish(node.settings, node.bulletin, folder, &warned);
    } else if (host::resolve_dos_path(node.bulletin.c_str(), true, plain_host,
                                      sizeof plain_host) == 0) {
      text += tools::publish(node.settings, plain_host, folder, &warned);
    }
    // One line covers both the listing and the publishing, so trouble in either raises it to a
    // warning.
    log_line(report.found && !warned ? kInfo : kWarning, text);
    // Publishing that warned does not make the run fail: the bulletin has been written by then.
    return 0;
  }
  // Neither file changed, which is a normal end and no warning. Publishing is skipped, as there is
  // nothing new.
  if (child.status == 0) {
    log_line(kInfo, node.label + ": " + caller + " already heads " + where +
                        ": nothing written");
    return 0;
  }
  // A negative status marks a child ended by a signal, whose number is in child.signal.
  std::string text = node.label + ": " + node.program +
                     (child.status < 0 ? " ended by signal " + std::to_string(child.signal)
                                       : " failed with status " + std::to_string(child.status));
  // What the program said itself comes before the launcher's own findings.
  if (const std::string said = tools::child_message(child.output); !said.empty()) {
    text += ", \"" + said + "\"";
  }
  std::string why;
  // Status 255 is followed up on the writing side. The lock gets a single try, so a lock held
  // elsewhere does not delay the report.
  if (child.status == 255) {
    why = writing_side(node.bulletin, 0);
  } else if (report.failed != inspect::LookupStep::done &&
             report.failed != inspect::LookupStep::search &&
             report.failed != inspect::LookupStep::record) {
    // The lookup stopped before the search, so its step and reason explain the failure.
    why = reading_side(report);
  } else {
    // The lookup reached the search, the record or the end, so reading worked that far and opening
    // for writing is tried instead. These probes run after the child, so a cause that has gone by
    // then leaves the line without a reason.
    why = read_write_problems(report);
  }
  log_line(kError, text + (why.empty() ? "" : ": " + why));
  // A signal becomes 128 plus its number, as shells report it: SIGTERM (15) gives 143.
  return child.status < 0 ? 128 + child.signal : child.status;
}

// "-h" is not among these; launcher_main recognises it as a lone operand.
constexpr tools::KnownOption kOptions[] = {
    {"--check", false}, {"--config-dir", true}, tools::kVersionOption, {"--help", false}};

}  // namespace

// Goes from the command line to the account, the settings, the environment, the node and the
// bulletin, then to check() or run(). Each stage uses what the earlier ones set. With --check most
// findings let it go on, and three flags record which parts are sound.
int tools::launcher_main(int argc, char** argv) {
  tools::ParsedOptions options;
  std::string e;
  if (!tools::parse_options(tools::Arguments(argv + 1, argv + argc), kOptions, &options, &e)) {
    std::fprintf(stderr, "%stobrax-run: %s\n%s", kError, e.c_str(), kUsageText);
    return kUsage;
  }
  // Help and version are answered before the instance and the account are looked at, so they work
  // without an instance and as root.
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
  // The verdict is kept and reported after the test for root, so that root is refused first
  // whatever the instance looks like.
  const std::string bad_instance = tools::unescape_instance(node.instance, &node.node_dir);
  node.node_dir = host::native_host_path(node.node_dir);
  node.label = bad_instance.empty() ? escaped(node.node_dir) : escaped(node.instance);
  const host::Account account = host::running_account();
  // Comes before any settings are read or the environment is changed, and holds for --check as
  // well, because root's view of the permissions would say nothing about the account's.
  if (account.root) {
    return fail(kNoPermission,
                node.label + ": refusing to run as root: the program and its checks run "
                "as the BBS's account, which the service manager gives (system units: " +
                "systemctl edit " + shell_quoted("tobrax@" + node.instance + ".service") +
                ", and add [Service] User=ACCOUNT Group=GROUP "
                "ReadWritePaths=\"BULLETIN-FOLDER\" \"DATA-DIRECTORY\")");
  }
  // Ends --check too: without a node directory there is nothing to check.
  if (!bad_instance.empty()) {
    return fail(kUsage, "instance \"" + escaped(node.instance) +
                            "\" is not a node directory escaped with systemd-escape --path: " +
                            bad_instance);
  }
  const bool checking = options.has("--check");
  Findings found(checking);
  // Must come before the settings are looked up and read, since both the user's folder and a "~"
  // in a path depend on HOME.
  tools::complete_account_environment();
  const std::string file =
      tools::instance_settings_path(node.instance, options.value("--config-dir"));
  // Printed before the file is read, so that the report names it even when reading fails.
  if (checking) std::printf("settings: %s\n", escaped(file).c_str());
  bool settings_read = false;
  if (std::string e2 = tools::read_instance_settings(file, &node.settings); !e2.empty()) {
    // Sorts by the wording of the message: an owner, mode or link that is not accepted exits with
    // 77, anything else wrong with the file with 78.
    const bool others_may_write = e2.find("owned by") != std::string::npos ||
                                  e2.find("writable by") != std::string::npos ||
                                  e2.find("symbolic link") != std::string::npos;
    if (found.stop(others_may_write ? kNoPermission : kBadConfig, escaped(e2) + settings_fix(e2))) {
      return found.status();
    }
  } else {
    settings_read = true;
  }
  bool settings_sound = settings_read;
  if (settings_read) {
    // Puts the drive map in place, so it has to come before the first DOS path is resolved or a
    // drive is asked for.
    if (std::string e2 = tools::apply_instance_environment(node.settings); !e2.empty()) {
      settings_sound = false;
      if (found.stop(kCannotRun, e2)) return found.status();
    }
    const host::DosboxConfStatus conf = host::dosbox_conf_status();
    // Only an unreadable configuration is a finding. One that is not set is fine here, as
    // TOBRAX_DRIVE_X settings can map the drives.
    if (conf.state == host::DosboxConfState::unreadable) {
      settings_sound = false;
      if (found.stop(kBadConfig, escaped(file) + ": TOBRAX_DOSBOX_CONF " + escaped(conf.path) +
                                     ": " + escaped(conf.detail) +
                                     " (name a DOSBox configuration the account can read; ~ "
                                     "is the account's home)")) {
        return found.status();
      }
    }
    // Asks whether the setting is there, not whether it is empty: a line "TOBRAX_PROGRAM=" does
    // not mean the default and is refused below.
    node.program = node.settings.values.count("TOBRAX_PROGRAM") != 0
                       ? node.settings.value("TOBRAX_PROGRAM")
                       : "TOBRAXM";
    if (node.program != "TOBRAXM" && node.program != "TOBRAXS") {
      settings_sound = false;
      if (found.stop(kBadConfig, escaped(file) + ": TOBRAX_PROGRAM must be TOBRAXM or TOBRAXS")) {
        return found.status();
      }
      // Reached with --check alone: the default gives the command line a name to show, while
      // settings_sound keeps the lookup from being made with it.
      node.program = "TOBRAXM";
    }
  } else {
    node.program = "TOBRAXM";
  }
  bool node_sound = true;
  if (std::string e2 = check_node(node.node_dir); !e2.empty()) {
    node_sound = false;
    if (found.stop(kNoNode, escaped(e2))) return found.status();
  }
  node.bulletin = node.settings.value("TOBRAX_BULLETIN");
  bool bulletin_sound = settings_read;
  // With unread settings the bulletin is empty for that reason, and reporting it as not given
  // would mislead.
  if (settings_read) {
    if (std::string e2 = check_bulletin(node.bulletin); !e2.empty()) {
      bulletin_sound = false;
      if (found.stop(kBadConfig, escaped(file) + ": " + e2)) return found.status();
    }
  }
  // The program is taken from the folder tobrax-run itself lies in, not from PATH. Without that
  // folder there is no command to show or run, so this ends --check as well.
  char folder[host::kHostPathSize];
  if (int error = host::own_folder(folder, sizeof folder); error != 0) {
    return fail(kCannotRun, "cannot find my own folder: " + host::error_text(error));
  }
  node.program_path = std::string(folder) + "/" + node.program;
  if (checking) {
    // The lookup and the probes need all three to be sound; one false flag leaves the short form
    // of the report.
    return check(node, folder, found, settings_sound && node_sound && bulletin_sound);
  }
  return run(node, folder);
}
