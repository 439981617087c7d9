// The watcher's waiting, on Linux: one inotify instance for the node
// folders and the settings folder, a signalfd for SIGCHLD, SIGTERM, SIGINT
// and SIGHUP (blocked while the watcher waits, restored in each run), and
// /proc/self/mountinfo, whose POLLPRI tells of every mount and unmount, for
// folders that are missing.
#include "host/change_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace host {

namespace {

// A close after writing counts only when the file was written (or made)
// since it was last counted: DOSBox's COPY opens the file it copies to for
// writing and closes it untouched before it truncates and writes it.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr uint32_t kSettingsEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR | IN_EXCL_UNLINK;
// The kernel sends IN_UNMOUNT and IN_IGNORED without being asked, so neither stands in the masks
// above.
constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// How often a missing folder is looked for when no mount changes.
constexpr int kRetryMs = 1000;

bool ends_with(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

// A folder's wd is 0 or more just while its key stands in keys_of under that descriptor; add and
// drop change both together. What next() hands out passes through queue, except a failed wait,
// which it returns directly.
struct ChangeWatch::State {
  struct Folder {
    std::string path;
    std::string name;
    int wd = -1;  // -1: not there, looked for again
    bool changed = false;  // written or made since the last close counted
  };
  int error = 0;
  int inotify = -1;
  int signals = -1;
  int mounts = -1;
  int settings_wd = -1;
  sigset_t old_mask{};
  std::map<int, Folder> folders;              // by key
  // inotify gives one descriptor for one folder however often it is added, so keys that share a
  // folder share a list here.
  std::map<int, std::vector<int>> keys_of;    // watch descriptor -> keys
  std::map<pid_t, int> runs;                  // child -> key
  std::deque<WatchEvent> queue;

  bool any_missing() const {
    for (const auto& [key, f] : folders) {
      if (f.wd < 0) return true;
    }
    return false;
  }

  // Watches the folder of key when it is there. true when it is watched.
  bool add(int key, Folder& f) {
    const int wd = inotify_add_watch(inotify, f.path.c_str(), kFolderEvents);
    if (wd < 0) return false;
    f.wd = wd;
    keys_of[wd].push_back(key);
    return true;
  }

  // The kernel's watch goes only with the last key that uses it. remove_watch is false when the
  // kernel has already dropped the watch itself. The wd of -1 left behind makes any_missing and
  // look_again take the folder up.
  void drop(int key, Folder& f, bool remove_watch) {
    if (f.wd < 0) return;
    auto it = keys_of.find(f.wd);
    if (it != keys_of.end()) {
      std::erase(it->second, key);
      if (it->second.empty()) {
        if (remove_watch) inotify_rm_watch(inotify, f.wd);
        keys_of.erase(it);
      }
    }
    f.wd = -1;
  }

  // A file put in the folder before its watch was back raises no written event; folder_back is the
  // only sign of it.
  void look_again() {
    for (auto& [key, f] : folders) {
      if (f.wd < 0 && add(key, f)) queue.push_back({WatchEventKind::folder_back, key, 0, ""});
    }
  }

  // The text is thrown away: only the fact that the mounts changed matters.
  void read_mounts() {
    if (lseek(mounts, 0, SEEK_SET) != 0) return;
    char buffer[4096];
    while (read(mounts, buffer, sizeof buffer) > 0) {
    }
  }

  // Reads until the non-blocking descriptor has nothing more. Events lie end to end, each a
  // 16-byte header and len bytes of name: one at 0 with a len of 16 puts the next at 32.
  void read_inotify() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = read(inotify, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bool settings_changed = false;
      size_t at = 0;
      while (at + sizeof(struct inotify_event) <= static_cast<size_t>(n)) {
        struct inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const size_t end = at + sizeof event + event.len;
        if (end > static_cast<size_t>(n)) break;
        std::string name;
        if (event.len > 0) {
          const char* text = buffer + at + sizeof event;
          // The name is padded with NULs up to len, so its length is not len itself.
          name.assign(text, strnlen(text, event.len));
        }
        at = end;
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
          queue.push_back({WatchEventKind::events_lost, -1, 0, ""});
          continue;
        }
        if (event.wd == settings_wd && settings_wd >= 0) {
          // Several changes found in one read make a single settings event, queued after the loop.
          if (ends_with(name, ".conf") || (event.mask & kGone) != 0) settings_changed = true;
          continue;
        }
        const auto it = keys_of.find(event.wd);
        // A watch that was let go still sends its IN_IGNORED; with no key left under the
        // descriptor it is passed over, so one loss gives each key one folder_gone.
        if (it == keys_of.end()) continue;
        // A copy, because drop below takes keys out of this list and may erase it.
        const std::vector<int> keys = it->second;
        for (const int key : keys) {
          Folder& f = folders[key];
          if (name == f.name) {
            // For a COPY, the first close finds changed false and is passed over; the write sets
            // it, and the second close queues written and clears it. IN_CREATE sets it too, so a
            // new file left empty still counts. A file moved in needs no flag: it comes without a
            // write here.
            if ((event.mask & (IN_MODIFY | IN_CREATE)) != 0) f.changed = true;
            if ((event.mask & IN_MOVED_TO) != 0 ||
                ((event.mask & IN_CLOSE_WRITE) != 0 && f.changed)) {
              f.changed = false;
              queue.push_back({WatchEventKind::written, key, 0, ""});
            }
          }
          if ((event.mask & kGone) != 0) {
            // A moved folder is still watched where it went: let it go.
            drop(key, f, (event.mask & IN_IGNORED) == 0);
            queue.push_back({WatchEventKind::folder_gone, key, 0, ""});
          }
        }
      }
      if (settings_changed) queue.push_back({WatchEventKind::settings, -1, 0, ""});
    }
  }

  void read_signals() {
    struct signalfd_siginfo info;
    for (;;) {
      const ssize_t n = read(signals, &info, sizeof info);
      if (n < 0 && errno == EINTR) continue;
      if (n != static_cast<ssize_t>(sizeof info)) break;
      if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) {
        queue.push_back({WatchEventKind::stop, -1, 0, ""});
      } else if (info.ssi_signo == SIGHUP) {
        queue.push_back({WatchEventKind::settings, -1, 0, ""});
      }
    }
    // SIGCHLD merges: every ended child is collected.
    for (;;) {
      int status = 0;
      // This collects any child of the process; one that start did not begin is dropped at the
      // lookup below.
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) break;
      const auto it = runs.find(pid);
      if (it == runs.end()) continue;
      // A run that exits with 3 gives 3; one killed by SIGKILL (9) gives 137.
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      queue.push_back({WatchEventKind::run_ended, it->second, code, ""});
      runs.erase(it);
    }
  }
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {
  State& s = *state_;
  sigset_t mask;
  sigemptyset(&mask);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&mask, signal);
  // The signals must be blocked for the signalfd to get them; otherwise SIGTERM would take its
  // usual action and end the watcher.
  if (sigprocmask(SIG_BLOCK, &mask, &s.old_mask) != 0) {
    s.error = errno;
    return;
  }
  s.signals = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  s.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.signals < 0 || s.inotify < 0) s.error = errno;
  // Failing to open this is no error: next() then polls without it, and missing folders are found
  // by the timed retry.
  s.mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (s.mounts >= 0) s.read_mounts();
}

// Runs still in progress are neither ended nor waited for.
ChangeWatch::~ChangeWatch() {
  State& s = *state_;
  for (int fd : {s.inotify, s.signals, s.mounts}) {
    if (fd >= 0) close(fd);
  }
  sigprocmask(SIG_SETMASK, &s.old_mask, nullptr);
}

int ChangeWatch::error() const { return state_->error; }

// A folder that is not there stays in the map with wd -1, which is what makes next() look for it.
bool ChangeWatch::watch(int key, const std::string& folder, const std::string& name) {
  forget(key);
  State::Folder& f = state_->folders[key];
  f.path = folder;
  f.name = name;
  return state_->add(key, f);
}

// Events already queued for the key stay queued, so next() may still return them.
void ChangeWatch::forget(int key) {
  const auto it = state_->folders.find(key);
  if (it == state_->folders.end()) return;
  state_->drop(key, it->second, true);
  state_->folders.erase(it);
}

// Unlike a node's folder, a settings folder that is missing is not looked for again.
int ChangeWatch::watch_settings(const std::string& folder) {
  const int wd = inotify_add_watch(state_->inotify, folder.c_str(), kSettingsEvents);
  if (wd < 0) return errno;
  state_->settings_wd = wd;
  return 0;
}

int ChangeWatch::start(int key, const std::vector<std::string>&,
                       const std::function<int()>& body) {
  State& s = *state_;
  // Output still buffered would be copied into the child and written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return errno;
  if (pid == 0) {
    // Set here and in the parent, so the group is right whichever of the two runs first.
    setpgid(0, 0);
    for (int fd : {s.inotify, s.signals, s.mounts}) {
      if (fd >= 0) close(fd);
    }
    for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    // A blocked mask is inherited, so without this the run would not react to SIGTERM.
    sigprocmask(SIG_SETMASK, &s.old_mask, nullptr);
    const int status = body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors copied from the watcher, and does not
    // flush, hence the fflush before it. Only the low 8 bits reach the parent: 256 arrives as 0.
    _exit(status);
  }
  setpgid(pid, pid);
  // A child that has already ended is not missed: it is collected only in read_signals, which
  // next() calls later.
  s.runs[pid] = key;
  return 0;
}

// A run leaves this count when it is collected, which can be before next() returns its run_ended.
int ChangeWatch::runs_in_progress() const { return static_cast<int>(state_->runs.size()); }

// The system is asked only when the queue is empty. Signals are read before file changes, so a
// stop comes ahead of changes found in the same pass, and look_again runs last, so a folder
// replaced at once gives folder_gone, then folder_back.
WatchEvent ChangeWatch::next() {
  State& s = *state_;
  while (s.queue.empty()) {
    pollfd fds[3] = {{s.inotify, POLLIN, 0}, {s.signals, POLLIN, 0}, {s.mounts, POLLPRI, 0}};
    // The mounts stand last in fds so that a count of 2 leaves them out. With no folder missing
    // the wait has no time limit.
    const int ready = poll(fds, s.mounts >= 0 ? 3 : 2, s.any_missing() ? kRetryMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {WatchEventKind::failed, -1, errno, ""};
    }
    if ((fds[1].revents & POLLIN) != 0) s.read_signals();
    if ((fds[0].revents & POLLIN) != 0) s.read_inotify();
    if (s.mounts >= 0 && (fds[2].revents & (POLLPRI | POLLERR)) != 0) s.read_mounts();
    // After a folder went, at a mount's change and each second: the
    // missing folders are looked for.
    s.look_again();
  }
  const WatchEvent event = s.queue.front();
  s.queue.pop_front();
  return event;
}

const char* watch_log_name() { return ""; }

std::string local_timestamp() {
  const time_t now = time(nullptr);
  struct tm local;
  char text[32] = "";
  // When the time cannot be converted, text stays empty and "" is returned.
  if (localtime_r(&now, &local) != nullptr) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string register_logon_task(const std::string&, const std::string&, const std::string&) {
  return "a logon task is the Windows Task Scheduler's: on this system start tobrax-watch "
         "from the service manager (systemd: tobrax-watch.service)";
}

std::string remove_logon_task(const std::string& name) {
  return register_logon_task(name, "", "");
}

}  // namespace host
