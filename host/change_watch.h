// What tobrax-watch waits for, in one queue: a named file closed after
// writing (or moved into place) in a watched folder, a watched folder gone
// or back, a file of the settings folder changed, a run it started ended,
// and the request to stop. Runs are child processes of their own process
// group, so that a terminal's Ctrl+C reaches the watcher alone and the runs
// in progress can end as they would.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class WatchEventKind {
  written,      // the key's file was closed after it was written, or moved into its folder
  folder_gone,  // the key's folder was removed, moved away or unmounted
  folder_back,  // the key's folder is there again, and watched
  settings,     // a settings file was written, moved or removed (or SIGHUP came)
  run_ended,    // the key's run ended (status: its exit status, 128 + a signal)
  events_lost,  // the system dropped events: any file may have changed
  stop,         // SIGTERM or SIGINT (Ctrl+C)
  failed,       // waiting itself failed (status: the errno value)
};

struct WatchEvent {
  WatchEventKind kind = WatchEventKind::failed;
  int key = -1;
  int status = 0;
  std::string output;  // run_ended on Windows: what the run wrote (POSIX: "", it wrote it)
};

class ChangeWatch {
 public:
  ChangeWatch();
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // 0, or the errno value that kept the watch from being set up.
  int error() const;

  // Watches folder (a host path) for the file name, spelled so. true when
  // the folder is watched now; false when it is not there: it is looked
  // for again (at each change of the mounts, and every second) until
  // folder_back tells that it is.
  bool watch(int key, const std::string& folder, const std::string& name);
  void forget(int key);
  // Watches the settings folder for its *.conf files. 0, or the errno value.
  int watch_settings(const std::string& folder);

  // Runs body in a child process; its return value is the child's exit
  // status. Windows has no such copy of a process: there the child is the
  // program argv names (argv[0] its path), and its output comes back in
  // run_ended. 0, or the errno value when no child could be started.
  int start(int key, const std::vector<std::string>& argv, const std::function<int()>& body);
  int runs_in_progress() const;

  // Waits for the next event.
  WatchEvent next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The watcher's log file in the settings folder, where each of its lines also
// goes with the time before it: "tobrax-watch.log" on Windows, where no
// journal keeps a console's lines; "" on POSIX (standard error alone, which
// every service manager keeps).
const char* watch_log_name();

// The local time as "YYYY-MM-DD HH:MM:SS", for the log's lines.
std::string local_timestamp();

// The Task Scheduler's task name, started at the account's logon as the
// task's XML (UTF-8 text here) describes it: registered from the file
// xml_file, which it writes in UTF-16 (schtasks /create /xml FILE /tn NAME
// /f), or removed (schtasks /delete /tn NAME /f). "" or what failed; on
// POSIX, which has no Task Scheduler, always what is wrong.
std::string register_logon_task(const std::string& name, const std::string& xml,
                                const std::string& xml_file);
std::string remove_logon_task(const std::string& name);

}  // namespace host
