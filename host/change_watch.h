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
  // status. 0, or the errno value when no child could be started.
  int start(int key, const std::function<int()>& body);
  int runs_in_progress() const;

  // Waits for the next event.
  WatchEvent next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
