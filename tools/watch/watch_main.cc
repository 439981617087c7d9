// tobrax-watch: one process that runs every node of a BBS after each call,
// for hosts where no path unit does (a container, another init system, an
// account without lingering). The nodes are the settings files
// <instance>.conf of one folder, the folder tobrax-run reads them from; each
// node's QORMENU.CNF is watched, and each time the BBS closes it after
// writing it (or moves a new one into place) the node runs exactly as
// tobrax-run runs it: the launcher's own code, in a child process, with its
// statuses, its one journal line per run and its publishing.
//
// One run per node at a time: changes during a run make one more run after
// it. A node folder that vanishes is looked for until it returns; a failed
// run is logged and the watching goes on; the settings folder is watched,
// so a file added, changed or removed counts at once. SIGTERM or Ctrl+C ends
// the watcher after the runs in progress.
//
// On Windows the runs are tobrax-run.exe beside it, each line also goes with
// its time to tobrax-watch.log in the settings folder, and --install
// registers a Task Scheduler task that starts the watcher at the account's
// logon (--uninstall removes it).
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/change_watch.h"
#include "host/dos_path.h"
#include "host/host_folder.h"
#include "host/launch.h"
#include "tools/instance_settings.h"
#include "tools/journal_status.h"
#include "tools/launcher.h"
#include "tools/options.h"
#include "tools/terminal_text.h"

namespace {

constexpr const char* kError = tools::kJournalError;
constexpr const char* kWarning = tools::kJournalWarning;
constexpr const char* kNotice = tools::kJournalNotice;
constexpr const char* kInfo = tools::kJournalInfo;

constexpr const char* kWatchedName = "QORMENU.CNF";

constexpr const char* kTaskName = "tobrax-watch";

constexpr const char* kUsageText =
    "usage: tobrax-watch [--config-dir DIR]\n"
    "       tobrax-watch --install | --uninstall [--config-dir DIR]   (Windows)\n"
    "       tobrax-watch --version\n"
    "  Runs each node of DIR/*.conf as tobrax-run does, each time the BBS\n"
    "  closes the node's QORMENU.CNF after writing it.\n"
    "  --config-dir DIR  the settings folder (default ~/.config/tobrax when it\n"
    "            exists, else /etc/tobrax; Windows: %APPDATA%\\tobrax)\n"
    "  --install   start it at each logon of this account (a Task Scheduler task)\n"
    "  --uninstall remove that task\n"
    "  --version print the version\n";

std::string escaped(const std::string& text) { return tools::journal_escaped(text); }

// Where the system keeps no journal: the log file beside the settings.
std::ofstream g_log;

// A line as written, with its time in the log file and on the console where
// the watcher keeps a log; else as written, on standard error.
void put_line(const std::string& line) {
  if (!g_log.is_open()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  const std::string stamped = host::local_timestamp() + " " + line;
  std::fprintf(stderr, "%s\n", stamped.c_str());
  std::fflush(stderr);
  g_log << stamped << '\n' << std::flush;
}

void log_line(const char* priority, const std::string& text) {
  put_line(std::string(priority) + "tobrax-watch: " + text);
}

// A run's own lines, as it wrote them.
void log_output(const std::string& output) {
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) put_line(line);
    at = end + 1;
  }
}

struct Node {
  std::string instance;
  std::string folder;
  std::string problem;  // the settings file's, as last logged
  bool running = false;
  bool again = false;   // changed during the run: one more run after it
};

class Watcher {
 public:
  explicit Watcher(std::string config_dir) : config_dir_(std::move(config_dir)) {}

  int run() {
    if (int e = watch_.error(); e != 0) {
      log_line(kError, "cannot watch: " + host::error_text(e));
      return tools::kExitCannotRun;
    }
    if (int e = watch_.watch_settings(config_dir_); e != 0) {
      log_line(kError, "the settings folder " + escaped(config_dir_) + ": " +
                           host::error_text(e));
      return tools::kExitBadConfig;
    }
    read_settings();
    log_line(kInfo, "watching " + std::to_string(nodes_.size()) + " node" +
                        (nodes_.size() == 1 ? "" : "s") + " of " + escaped(config_dir_));
    for (;;) {
      const host::WatchEvent event = watch_.next();
      const auto it = nodes_.find(event.key);
      Node* node = it == nodes_.end() ? nullptr : &it->second;
      switch (event.kind) {
        case host::WatchEventKind::written:
          if (node != nullptr) start(event.key, *node);
          break;
        case host::WatchEventKind::run_ended:
          log_output(event.output);
          if (node != nullptr) {
            node->running = false;
            if (node->again && !stopping_) {
              node->again = false;
              start(event.key, *node);
            }
          }
          break;
        case host::WatchEventKind::folder_gone:
          if (node != nullptr) {
            log_line(kWarning, node->instance + ": the node directory " + escaped(node->folder) +
                                   " is gone: watched again when it returns");
          }
          break;
        case host::WatchEventKind::folder_back:
          if (node != nullptr) {
            log_line(kNotice, node->instance + ": the node directory " + escaped(node->folder) +
                                  " is back: watched again");
          }
          break;
        case host::WatchEventKind::settings:
          read_settings();
          break;
        case host::WatchEventKind::events_lost:
          log_line(kWarning, "the system dropped changes: every node runs once");
          read_settings();
          for (auto& [key, n] : nodes_) start(key, n);
          break;
        case host::WatchEventKind::stop:
          if (!stopping_ && watch_.runs_in_progress() > 0) {
            log_line(kInfo, "stopping after the " + std::to_string(watch_.runs_in_progress()) +
                                " run" + (watch_.runs_in_progress() == 1 ? "" : "s") +
                                " in progress");
          }
          stopping_ = true;
          break;
        case host::WatchEventKind::failed:
          log_line(kError, "cannot wait for changes: " + host::error_text(event.status));
          stopping_ = true;
          failed_ = true;
          break;
      }
      if (stopping_ && watch_.runs_in_progress() == 0) {
        if (!failed_) log_line(kInfo, "stopped");
        return failed_ ? tools::kExitCannotRun : 0;
      }
    }
  }

 private:
  // The run of one node, as tobrax-run makes it, in a child of its own.
  void start(int key, Node& node) {
    if (stopping_) return;
    if (node.running) {
      node.again = true;
      return;
    }
    const std::string config_dir = config_dir_;
    const std::string instance = node.instance;
    char own[host::kHostPathSize];
    const std::string runner =
        host::own_folder(own, sizeof own) == 0 ? std::string(own) + "/tobrax-run" : "tobrax-run";
    const std::vector<std::string> command{runner, "--config-dir", config_dir, instance};
    const int error = watch_.start(key, command, [&config_dir, &instance]() {
      std::string args[] = {"tobrax-run", "--config-dir", config_dir, instance};
      char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
      return tools::launcher_main(4, argv);
    });
    if (error != 0) {
      log_line(kError, node.instance + ": cannot start a run: " + host::error_text(error));
      return;
    }
    node.running = true;
  }

  // The nodes are the folder's *.conf files; each is read as a run reads
  // it, and what is wrong with one is logged when it changes.
  void read_settings() {
    std::vector<std::string> names;
    if (!host::host_folder_names(config_dir_.c_str(), names)) {
      log_line(kError, "the settings folder " + escaped(config_dir_) + " cannot be read");
      names.clear();
    }
    std::set<std::string> seen;
    for (const std::string& name : names) {
      if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".conf") != 0) continue;
      const std::string instance = host::instance_of_file_name(name.substr(0, name.size() - 5));
      std::string folder;
      if (instance.empty() || !tools::unescape_instance(instance, &folder).empty()) continue;
      folder = host::native_host_path(folder);
      tools::InstanceSettings settings;
      std::string problem = tools::read_instance_settings(config_dir_ + "/" + name, &settings);
      // Removed since the folder was read: its own change tells of it.
      if (!problem.empty() && !host::file_identity(config_dir_ + "/" + name).exists) continue;
      seen.insert(instance);
      int key = key_of(instance);
      if (key < 0) {
        key = next_key_++;
        Node& node = nodes_[key];
        node.instance = instance;
        node.folder = folder;
        if (watch_.watch(key, folder, kWatchedName)) {
          log_line(kInfo, instance + ": watching " + escaped(folder) + "/" + kWatchedName);
        } else {
          log_line(kWarning, instance + ": the node directory " + escaped(folder) +
                                 " is not there: watched when it appears");
        }
      }
      Node& node = nodes_[key];
      if (problem.empty() && settings.value("TOBRAX_BULLETIN").empty()) {
        problem = config_dir_ + "/" + name + ": TOBRAX_BULLETIN is not given";
      }
      if (problem != node.problem) {
        if (!problem.empty()) {
          log_line(kWarning, instance + ": " + escaped(problem) + " (its runs fail until it is "
                                                                  "mended)");
        } else {
          log_line(kNotice, instance + ": the settings file is sound again");
        }
        node.problem = problem;
      }
    }
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (seen.count(it->second.instance) != 0) {
        ++it;
        continue;
      }
      log_line(kInfo, it->second.instance + ": its settings file is gone: no longer watched");
      watch_.forget(it->first);
      it = nodes_.erase(it);
    }
  }

  int key_of(const std::string& instance) const {
    for (const auto& [key, node] : nodes_) {
      if (node.instance == instance) return key;
    }
    return -1;
  }

  std::string config_dir_;
  host::ChangeWatch watch_;
  std::map<int, Node> nodes_;
  int next_key_ = 0;
  bool stopping_ = false;
  bool failed_ = false;
};

constexpr tools::KnownOption kOptions[] = {{"--config-dir", true},
                                           {"--install", false},
                                           {"--uninstall", false},
                                           tools::kVersionOption,
                                           {"--help", false}};

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;"
                                                                            : std::string(1, c);
  }
  return out;
}

// The task that starts the watcher at the account's logon, for its own
// settings folder, as long as the session lasts.
std::string logon_task(const std::string& program, const std::string& config_dir,
                       const std::string& account) {
  std::string dir = config_dir;
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  const std::string who = xml_escaped(account);
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <RegistrationInfo>\r\n"
         "    <Description>tobrax-watch: each node of the BBS runs after every call</Description>\r\n"
         "  </RegistrationInfo>\r\n"
         "  <Triggers>\r\n"
         "    <LogonTrigger>\r\n"
         "      <Enabled>true</Enabled>\r\n"
         "      <UserId>" + who + "</UserId>\r\n"
         "    </LogonTrigger>\r\n"
         "  </Triggers>\r\n"
         "  <Principals>\r\n"
         "    <Principal id=\"Author\">\r\n"
         "      <UserId>" + who + "</UserId>\r\n"
         "      <LogonType>InteractiveToken</LogonType>\r\n"
         "      <RunLevel>LeastPrivilege</RunLevel>\r\n"
         "    </Principal>\r\n"
         "  </Principals>\r\n"
         "  <Settings>\r\n"
         "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
         "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\r\n"
         "    <Enabled>true</Enabled>\r\n"
         "  </Settings>\r\n"
         "  <Actions Context=\"Author\">\r\n"
         "    <Exec>\r\n"
         "      <Command>" + xml_escaped(program) + "</Command>\r\n"
         "      <Arguments>--config-dir &quot;" + xml_escaped(dir) + "&quot;</Arguments>\r\n"
         "    </Exec>\r\n"
         "  </Actions>\r\n"
         "</Task>\r\n";
}

// --install and --uninstall: the logon task, and its XML file in the
// settings folder.
int logon_task_main(bool install, const std::string& config_dir) {
  const std::string xml_file = config_dir + "/tobrax-watch.task.xml";
  std::string e;
  if (install) {
    if (host::host_folder_kind(config_dir.c_str()) != host::FolderKind::folder) {
      std::fprintf(stderr, "%stobrax-watch: the settings folder %s does not exist (tobrax-setup "
                   "writes it)\n", kError, escaped(config_dir).c_str());
      return tools::kExitBadConfig;
    }
    char own[host::kHostPathSize];
    if (int error = host::own_folder(own, sizeof own); error != 0) {
      std::fprintf(stderr, "%stobrax-watch: cannot find my own folder: %s\n", kError,
                   host::error_text(error).c_str());
      return tools::kExitCannotRun;
    }
    const std::string program = std::string(own) + "\\tobrax-watch.exe";
    e = host::register_logon_task(
        kTaskName, logon_task(program, config_dir, host::running_account().name), xml_file);
  } else {
    e = host::remove_logon_task(kTaskName);
  }
  if (!e.empty()) {
    std::fprintf(stderr, "%stobrax-watch: %s\n", kError, escaped(e).c_str());
    return tools::kExitCannotRun;
  }
  std::printf(install ? "the task %s starts tobrax-watch at each logon (%s)\n"
                      : "the task %s is removed\n",
              kTaskName, escaped(xml_file).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tools::ParsedOptions options;
  std::string e;
  if (!tools::parse_options(tools::Arguments(argv + 1, argv + argc), kOptions, &options, &e)) {
    std::fprintf(stderr, "%stobrax-watch: %s\n%s", kError, e.c_str(), kUsageText);
    return tools::kExitUsage;
  }
  if (options.has("--help")) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  if (options.has("--version")) {
    tools::print_version("tobrax-watch");
    return 0;
  }
  if (!options.operands.empty()) {
    std::fprintf(stderr, "%stobrax-watch: it takes no operand\n%s", kError, kUsageText);
    return tools::kExitUsage;
  }
  if (host::running_account().root) {
    log_line(kError, "refusing to run as root: the nodes run as the BBS's account (start it "
                     "as that account, from its service manager or its session)");
    return tools::kExitNoPermission;
  }
  std::string config_dir = options.value("--config-dir");
  if (config_dir.empty()) {
    const std::string user = tools::user_settings_dir();
    config_dir = !user.empty() && host::host_folder_kind(user.c_str()) == host::FolderKind::folder
                     ? user
                     : host::system_settings_folder("tobrax");
    if (config_dir.empty()) config_dir = user;
  }
  if (options.has("--install") || options.has("--uninstall")) {
    return logon_task_main(options.has("--install"), config_dir);
  }
  if (const char* name = host::watch_log_name(); name[0] != '\0') {
    g_log.open(config_dir + "/" + name, std::ios::app | std::ios::binary);
  }
  Watcher watcher(config_dir);
  return watcher.run();
}
