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
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/change_watch.h"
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

constexpr const char* kUsageText =
    "usage: tobrax-watch [--config-dir DIR]\n"
    "       tobrax-watch --version\n"
    "  Runs each node of DIR/*.conf as tobrax-run does, each time the BBS\n"
    "  closes the node's QORMENU.CNF after writing it.\n"
    "  --config-dir DIR  the settings folder (default ~/.config/tobrax when it\n"
    "            exists, else /etc/tobrax)\n"
    "  --version print the version\n";

std::string escaped(const std::string& text) { return tools::journal_escaped(text); }

void log_line(const char* priority, const std::string& text) {
  std::fprintf(stderr, "%stobrax-watch: %s\n", priority, text.c_str());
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
    const int error = watch_.start(key, [&config_dir, &instance]() {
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
      const std::string instance = name.substr(0, name.size() - 5);
      std::string folder;
      if (!tools::unescape_instance(instance, &folder).empty()) continue;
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

constexpr tools::KnownOption kOptions[] = {
    {"--config-dir", true}, tools::kVersionOption, {"--help", false}};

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
  if (host::running_account().uid == 0) {
    log_line(kError, "refusing to run as root: the nodes run as the BBS's account (start it "
                     "as that account, from its service manager or its session)");
    return tools::kExitNoPermission;
  }
  std::string config_dir = options.value("--config-dir");
  if (config_dir.empty()) {
    const std::string user = tools::user_settings_dir();
    config_dir = !user.empty() && host::host_folder_kind(user.c_str()) == host::FolderKind::folder
                     ? user
                     : tools::kSystemSettingsDir;
  }
  Watcher watcher(config_dir);
  return watcher.run();
}
