// tobrax-watch's waiting, on Windows: a thread per watched folder reads its
// changes (ReadDirectoryChangesW), a thread per run waits for its program,
// and the console's Ctrl+C, Ctrl+Break and close come from the console's
// handler; each puts its event in one queue. Windows tells a write and the
// close after it alike (FILE_ACTION_MODIFIED), and a writer's truncation,
// writes and close come as several: a change counts once the file has been
// still for a moment (kSettleMs), and only when it differs from the one the
// node's last run started on, so the close after a write that a run already
// read starts no run. The changes during a run make one more run, as on
// POSIX.
#include "host/change_watch.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "host/launch.h"
#include "host/windows_parts.h"

namespace host {

namespace {

constexpr DWORD kRetryMs = 1000;           // a missing folder is looked for again
constexpr ULONGLONG kSettleMs = 50;        // the file still this long: its writer is done
constexpr size_t kMaxRunOutput = 64 * 1024;

std::wstring wide(const std::string& text) {
  detail::WidePath path;
  if (!detail::widen(text.c_str(), path)) return std::wstring();
  return path.text;
}

bool same_name(const wchar_t* a, size_t length, const std::wstring& b) {
  return length == b.size() &&
         CompareStringOrdinal(a, static_cast<int>(length), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

bool ends_with_conf(const wchar_t* name, size_t length) {
  return length > 5 && CompareStringOrdinal(name + length - 5, 5, L".conf", 5, TRUE) == CSTR_EQUAL;
}

struct Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<WatchEvent> events;
  void put(WatchEvent event) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(std::move(event));
    }
    ready.notify_one();
  }
};

Queue* g_console_queue = nullptr;

BOOL WINAPI on_console(DWORD) {
  if (g_console_queue != nullptr) g_console_queue->put({WatchEventKind::stop, -1, 0, ""});
  return TRUE;
}

// One folder watched by a thread of its own until it is stopped.
class FolderWatch {
 public:
  // name "" : every *.conf file (the settings folder).
  FolderWatch(Queue& queue, int key, const std::string& folder, const std::string& name)
      : queue_(queue), key_(key), folder_(wide(folder)), name_(wide(name)),
        file_(folder + "\\" + name), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~FolderWatch() {
    SetEvent(stop_);
    if (thread_.joinable()) thread_.join();
    close_folder();
    CloseHandle(stop_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // true when the folder is there and watched now.
  bool start() {
    const bool present = open_folder();
    thread_ = std::thread([this, present] { loop(present); });
    return present;
  }
  DWORD open_error() const { return open_error_; }

  // A run of the node starts: the file as it is now is the one it reads.
  void run_starts() {
    const FileIdentity now = file_identity(file_);
    std::lock_guard<std::mutex> lock(seen_mutex_);
    seen_ = now;
  }

 private:
  bool open_folder() {
    folder_handle_ = CreateFileW(folder_.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder_handle_ == INVALID_HANDLE_VALUE) open_error_ = GetLastError();
    return folder_handle_ != INVALID_HANDLE_VALUE;
  }
  void close_folder() {
    if (folder_handle_ != INVALID_HANDLE_VALUE) CloseHandle(folder_handle_);
    folder_handle_ = INVALID_HANDLE_VALUE;
  }
  bool stopped(DWORD wait_ms) { return WaitForSingleObject(stop_, wait_ms) == WAIT_OBJECT_0; }

  void loop(bool present) {
    for (;;) {
      if (!present) {
        if (stopped(kRetryMs)) return;
        if (!open_folder()) continue;
        if (key_ >= 0) queue_.put({WatchEventKind::folder_back, key_, 0, ""});
      }
      present = read_changes();
      if (!present && key_ >= 0 && !stopped(0)) {
        queue_.put({WatchEventKind::folder_gone, key_, 0, ""});
      }
      close_folder();
      if (stopped(0)) return;
    }
  }

  // Reads changes until the folder goes (false) or the watch stops (true).
  bool read_changes() {
    alignas(DWORD) BYTE buffer[16384];
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool present = true;
    for (;;) {
      ResetEvent(overlapped.hEvent);
      if (!ReadDirectoryChangesW(folder_handle_, buffer, sizeof buffer, FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                     FILE_NOTIFY_CHANGE_SIZE,
                                 nullptr, &overlapped, nullptr)) {
        present = false;
        break;
      }
      const HANDLE waits[] = {overlapped.hEvent, stop_};
      DWORD waited;
      // A folder moved away or unmounted tells nothing inside it: it is
      // looked at every second.
      for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD wait_ms =
            !pending_ ? kRetryMs : settle_at_ > now ? static_cast<DWORD>(settle_at_ - now) : 0;
        waited = WaitForMultipleObjects(2, waits, FALSE, wait_ms);
        if (waited != WAIT_TIMEOUT) break;
        if (pending_ && GetTickCount64() >= settle_at_) {
          pending_ = false;
          if (!seen_by_a_run()) queue_.put({WatchEventKind::written, key_, 0, ""});
        } else if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) {
          break;
        }
      }
      if (waited != WAIT_OBJECT_0) {
        if (waited == WAIT_TIMEOUT) present = false;
        CancelIo(folder_handle_);
        DWORD ignored = 0;
        GetOverlappedResult(folder_handle_, &overlapped, &ignored, TRUE);
        break;
      }
      DWORD bytes = 0;
      if (!GetOverlappedResult(folder_handle_, &overlapped, &bytes, FALSE)) {
        present = false;
        break;
      }
      if (bytes == 0) {  // more changes than the buffer held
        queue_.put({key_ >= 0 ? WatchEventKind::events_lost : WatchEventKind::settings, key_, 0,
                    ""});
        continue;
      }
      take(buffer, bytes);
      // A folder removed while watched ends its changes with its own
      // removal, or with nothing more: it is looked at once.
      if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        present = false;
        break;
      }
    }
    CloseHandle(overlapped.hEvent);
    return present;
  }

  void take(const BYTE* buffer, DWORD bytes) {
    bool settings = false;
    for (DWORD at = 0; at < bytes;) {
      const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
      const size_t length = record->FileNameLength / sizeof(wchar_t);
      if (name_.empty()) {
        settings = settings || ends_with_conf(record->FileName, length);
      } else if (same_name(record->FileName, length, name_) &&
                 (record->Action == FILE_ACTION_MODIFIED || record->Action == FILE_ACTION_ADDED ||
                  record->Action == FILE_ACTION_RENAMED_NEW_NAME)) {
        pending_ = true;
        settle_at_ = GetTickCount64() + kSettleMs;
      }
      if (record->NextEntryOffset == 0) break;
      at += record->NextEntryOffset;
    }
    if (settings) queue_.put({WatchEventKind::settings, -1, 0, ""});
  }

  bool seen_by_a_run() {
    const FileIdentity now = file_identity(file_);
    std::lock_guard<std::mutex> lock(seen_mutex_);
    return now.exists && now == seen_;
  }

  Queue& queue_;
  int key_;
  std::wstring folder_;
  std::wstring name_;
  std::string file_;
  std::mutex seen_mutex_;
  FileIdentity seen_;
  HANDLE stop_;
  HANDLE folder_handle_ = INVALID_HANDLE_VALUE;
  bool pending_ = false;  // the file changed, and has not been still since
  ULONGLONG settle_at_ = 0;
  DWORD open_error_ = 0;
  std::thread thread_;
};

}  // namespace

struct ChangeWatch::State {
  Queue queue;
  std::map<int, std::unique_ptr<FolderWatch>> folders;
  std::unique_ptr<FolderWatch> settings;
  std::map<int, std::thread> runs;  // by key; a run's thread is joined when it ends
  std::atomic<int> running{0};
};

ChangeWatch::ChangeWatch() : state_(std::make_unique<State>()) {
  g_console_queue = &state_->queue;
  SetConsoleCtrlHandler(on_console, TRUE);
}

ChangeWatch::~ChangeWatch() {
  SetConsoleCtrlHandler(on_console, FALSE);
  g_console_queue = nullptr;
  for (auto& [key, thread] : state_->runs) {
    if (thread.joinable()) thread.join();
  }
}

int ChangeWatch::error() const { return 0; }

bool ChangeWatch::watch(int key, const std::string& folder, const std::string& name) {
  auto watch = std::make_unique<FolderWatch>(state_->queue, key, folder, name);
  const bool present = watch->start();
  state_->folders[key] = std::move(watch);
  return present;
}

void ChangeWatch::forget(int key) { state_->folders.erase(key); }

int ChangeWatch::watch_settings(const std::string& folder) {
  auto watch = std::make_unique<FolderWatch>(state_->queue, -1, folder, "");
  if (!watch->start()) {
    const DWORD error = watch->open_error();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
           : error == ERROR_ACCESS_DENIED                                   ? EACCES
                                                                            : EIO;
  }
  state_->settings = std::move(watch);
  return 0;
}

// Windows starts no copy of a running process: the run is the program argv
// names, its output kept for the watcher's log.
int ChangeWatch::start(int key, const std::vector<std::string>& argv,
                       const std::function<int()>&) {
  State& s = *state_;
  if (auto old = s.runs.find(key); old != s.runs.end()) {
    if (old->second.joinable()) old->second.join();
    s.runs.erase(old);
  }
  if (auto folder = s.folders.find(key); folder != s.folders.end()) folder->second->run_starts();
  ++s.running;
  s.runs[key] = std::thread([&s, key, argv] {
    ChildRun run;
    const int error = run_child(argv[0], argv, false, kMaxRunOutput, &run);
    WatchEvent event{WatchEventKind::run_ended, key, error != 0 ? 127 : run.status, run.output};
    if (error != 0) event.output = argv[0] + ": " + error_text(error) + "\n";
    s.queue.put(std::move(event));
  });
  return 0;
}

int ChangeWatch::runs_in_progress() const { return state_->running.load(); }

WatchEvent ChangeWatch::next() {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.queue.mutex);
  s.queue.ready.wait(lock, [&s] { return !s.queue.events.empty(); });
  WatchEvent event = std::move(s.queue.events.front());
  s.queue.events.pop_front();
  if (event.kind == WatchEventKind::run_ended) --s.running;
  return event;
}

const char* watch_log_name() { return "tobrax-watch.log"; }

std::string local_timestamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

namespace {

std::string schtasks(const std::vector<std::string>& argv) {
  ChildRun run;
  if (const int error = run_child("schtasks", argv, true, kMaxRunOutput, &run); error != 0) {
    return "cannot run schtasks: " + error_text(error);
  }
  if (run.status == 0) return "";
  std::string said = run.output;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  return "schtasks failed with status " + std::to_string(run.status) +
         (said.empty() ? "" : ": " + said);
}

}  // namespace

std::string register_logon_task(const std::string& name, const std::string& xml,
                                const std::string& xml_file) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, xml.data(), static_cast<int>(xml.size()),
                                    nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, xml.data(), static_cast<int>(xml.size()), text.data(), n);
  text.insert(text.begin(), static_cast<wchar_t>(0xFEFF));
  const HANDLE file = CreateFileW(wide(xml_file).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return xml_file + ": cannot be written";
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  const bool whole = WriteFile(file, text.data(), bytes, &written, nullptr) && written == bytes;
  CloseHandle(file);
  if (!whole) return xml_file + ": cannot be written";
  return schtasks({"schtasks", "/create", "/xml", xml_file, "/tn", name, "/f"});
}

std::string remove_logon_task(const std::string& name) {
  return schtasks({"schtasks", "/delete", "/tn", name, "/f"});
}

}  // namespace host
