// tobrax-watch.exe under Wine on a BBS of eight nodes, beside tobrax-run.exe
// and the programs: calls end from the Linux side (a Linux process writes
// QORMENU.CNF into the folders Wine maps, as DOSBox does), and each node runs
// as tobrax-run.exe runs it: eight at once list eight callers, in the same
// bytes as the program run by hand; changes during a run make one more run;
// a folder moved away and back is watched again; a failed run is logged and
// the watching goes on; each line is also in tobrax-watch.log with its time.
// --install and --uninstall register and remove the logon task, as far as
// Wine's Task Scheduler shows it: by its task file.
//
// Every wait ends at one of the watcher's lines or at a run holding the user
// file open; the bound only keeps a broken watcher from hanging the test.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/bulletin_lock.h"
#include "host/drive_map.h"
#include "tests/support/run_limited.h"
#include "tools/userset_builder.h"

#include "tests/tools/logon_task_windows.h"
#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

constexpr auto kBound = std::chrono::seconds(60);
constexpr int kNodes = kEightNodes;
const char* const (&kCallers)[kNodes] = kEightCallers;

std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The Linux path of a path on Wine's drive Z (the host's root).
std::string on_linux(const std::string& path) {
  std::string out = native(path).substr(2);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The instance of a Windows path and its settings file's name (see
// windows_launcher_test.cc).
std::string windows_instance(const std::string& path) {
  std::string rooted = "/" + native(path).erase(1, 1);
  std::replace(rooted.begin(), rooted.end(), '\\', '/');
  return instance_of(rooted);
}
std::string file_name_of(std::string instance) {
  std::replace(instance.begin(), instance.end(), '\\', '%');
  return instance;
}

// A shell command run by Linux itself, outside Wine (start /unix).
void from_linux(const std::string& script) {
  const test_support::LimitedRun r = test_support::run_limited(
      "C:\\windows\\system32\\start.exe", {"/wait", "/unix", "/bin/sh", "-c", script}, {}, "",
      kBound);
  ASSERT_FALSE(r.timed_out) << script;
}

// Eight nodes sharing one user file and one bulletin (tests/tools/node_site.h).
class WatchSite : public EightNodeSite {
 public:
  WatchSite() {
    fs::copy_file(TOBRAX_WATCH_PATH, bin("tobrax-watch.exe"));
    fs::create_directory(root() + "/staged");
  }
  static std::string node_name(int i) { return eight_node_name(i); }
  std::string node(int i) const { return native(host(node_name(i))); }
  std::string instance(int i) const { return windows_instance(node(i)); }
  std::string settings_file(int i) const {
    return etc() + "/" + file_name_of(instance(i)) + ".conf";
  }
  std::string sound_settings() const {
    return "TOBRAX_BULLETIN=C:\\BBS\\BLT10\r\nTOBRAX_DRIVE_C=" + native(drive_c()) + "\r\n";
  }
  // The ends of calls, each node's QORMENU.CNF written and closed by one
  // Linux process, one node after the other.
  void calls(const std::vector<std::pair<int, std::string>>& ends) const {
    std::string script;
    for (const auto& [i, caller] : ends) {
      tools::Bytes bytes;
      ASSERT_EQ(tools::encode_menu_config(caller, bytes), "");
      const std::string staged = root() + "/staged/" + std::to_string(staged_++);
      write(staged, std::string(bytes.begin(), bytes.end()));
      script += "cat '" + on_linux(staged) + "' > '" + on_linux(host(node_name(i))) +
                "/QORMENU.CNF'; ";
    }
    from_linux(script);
  }
  void call(int i, const std::string& caller) const { calls({{i, caller}}); }
  std::string plain() const { return read(host("BBS/BLT10")); }
  std::string twin() const { return read(host("BBS/BLT10G")); }

 private:
  mutable int staged_ = 0;
};

// tobrax-watch.exe, its console's lines read as they come, each without the
// time before it (which every line must have).
class Watcher {
 public:
  explicit Watcher(const WatchSite& site) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end_, &write_end, &inherit, 0)) return;
    SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
    std::string line = "\"" + native(site.bin("tobrax-watch.exe")) + "\" --config-dir \"" +
                       native(site.etc()) + "\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &start, &process)) {
      process_ = process.hProcess;
      CloseHandle(process.hThread);
    }
    CloseHandle(write_end);
    reader_ = std::thread([this] { read(); });
  }
  ~Watcher() {
    if (process_ != nullptr) {
      TerminateProcess(process_, 0);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
    }
    if (reader_.joinable()) reader_.join();
    CloseHandle(read_end_);
  }
  // Waits until a line so far passes done (given every line so far); false
  // when none did within the bound.
  bool wait(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return came_.wait_for(lock, kBound, [&] { return done(lines_); });
  }
  bool wait_for(const std::string& wanted) {
    return wait([&wanted](const std::vector<std::string>& lines) {
      return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> stamped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stamped_;
  }

 private:
  void read() {
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(read_end_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      pending.append(buffer, n);
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::lock_guard<std::mutex> lock(mutex_);
        stamped_.push_back(line);
        lines_.push_back(has_time(line) ? line.substr(20) : "no time: " + line);
        came_.notify_all();
      }
    }
  }
  // "YYYY-MM-DD HH:MM:SS ".
  static bool has_time(const std::string& line) {
    static const char kShape[] = "dddd-dd-dd dd:dd:dd ";
    if (line.size() < 20) return false;
    for (size_t i = 0; i < 20; ++i) {
      if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                           : line[i] != kShape[i]) {
        return false;
      }
    }
    return true;
  }

  HANDLE read_end_ = nullptr;
  HANDLE process_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable came_;
  std::vector<std::string> lines_;
  std::vector<std::string> stamped_;
};

std::string run_line(const WatchSite& site, int i, const std::string& text) {
  return "<6>tobrax-run: " + site.node(i) + ": " + text;
}
std::string listed(const WatchSite& site, int i, const std::string& caller) {
  const long calls = 10 + (std::find(kCallers, kCallers + kNodes, caller) - kCallers);
  return run_line(site, i, "\"" + caller + "\" listed in C:\\BBS\\BLT10 (" +
                               std::to_string(calls) + " calls)");
}
size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The pair as the program run by hand leaves it after the calls, in order,
// on a copy of the BBS.
std::pair<std::string, std::string> by_hand(const std::vector<std::string>& calls) {
  WatchSite copy;
  for (const std::string& caller : calls) {
    tools::Bytes bytes;
    EXPECT_EQ(tools::encode_menu_config(caller, bytes), "");
    copy.write(copy.host("BBS/NODE1/QORMENU.CNF"), std::string(bytes.begin(), bytes.end()));
    const ToolRun r = run_tool(TOBRAXM_PATH, {copy.node(0), "C:\\BBS\\BLT10"},
                               {{"TOBRAX_DRIVE_C", native(copy.drive_c())}});
    EXPECT_EQ(r.status, 0) << r.out;
  }
  return {copy.plain(), copy.twin()};
}

// Whether a process of the named program runs now.
bool program_runs(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    found = _wcsicmp(entry.szExeFile, name) == 0;
  }
  CloseHandle(snapshot);
  return found;
}
bool program_started(const wchar_t* name) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (program_runs(name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // look again
  }
  return false;
}

class WindowsWatch : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kNodes; ++i) site.write(site.settings_file(i), site.sound_settings());
  }
  std::unique_ptr<Watcher> start() {
    auto w = std::make_unique<Watcher>(site);
    EXPECT_TRUE(w->wait_for("<6>tobrax-watch: watching 8 nodes of " + native(site.etc())));
    const std::vector<std::string> lines = w->lines();
    for (int i = 0; i < kNodes; ++i) {
      EXPECT_EQ(count(lines, "<6>tobrax-watch: " + site.instance(i) + ": watching " +
                                 site.node(i) + "/QORMENU.CNF"),
                1u)
          << i;
    }
    return w;
  }
  WatchSite site;
};

TEST_F(WindowsWatch, EightCallsAtOnceListEightCallersLoggedWithTheirTime) {
  auto w = start();
  std::vector<std::pair<int, std::string>> ends;
  for (int i = 0; i < kNodes; ++i) ends.push_back({i, kCallers[i]});
  site.calls(ends);
  ASSERT_TRUE(w->wait([this](const std::vector<std::string>& lines) {
    for (int i = 0; i < kNodes; ++i) {
      if (count(lines, listed(site, i, kCallers[i])) == 0) return false;
    }
    return true;
  })) << testing::PrintToString(w->lines());
  // Every caller once in the bulletin, in the order the runs took the lock:
  // the same bytes as the program run by hand in that order.
  std::vector<std::pair<size_t, std::string>> at;
  for (const char* caller : kCallers) {
    const size_t where = site.plain().find(caller);
    ASSERT_NE(where, std::string::npos) << caller << "\n" << site.plain();
    EXPECT_EQ(site.plain().find(caller, where + 1), std::string::npos) << caller;
    at.push_back({where, caller});
  }
  std::sort(at.rbegin(), at.rend());
  std::vector<std::string> order;
  for (const auto& [where, caller] : at) order.push_back(caller);
  const auto [plain, twin] = by_hand(order);
  EXPECT_EQ(site.plain(), plain);
  EXPECT_EQ(site.twin(), twin);
  // The log file holds the console's lines, times and all.
  std::string expected;
  for (const std::string& line : w->stamped()) expected += line + "\n";
  EXPECT_EQ(site.read(site.etc() + "/tobrax-watch.log"), expected);
}

// While a run waits for the pair's lock, two more calls end on its node:
// one more run follows, and only one.
TEST_F(WindowsWatch, ChangesDuringARunMakeOneMoreRun) {
  auto w = start();
  host::BulletinLock lock;
  const std::string drive = "TOBRAX_DRIVE_C=" + native(site.drive_c());
  ASSERT_EQ(_putenv(drive.c_str()), 0);
  host::drive_map_forget();
  ASSERT_EQ(host::bulletin_lock_take("C:\\BBS\\BLT10", 0, lock), 0);
  site.call(0, kCallers[1]);
  ASSERT_TRUE(program_started(L"TOBRAXM.exe"));  // the run waits for the lock
  site.calls({{0, kCallers[2]}, {0, kCallers[3]}});
  host::bulletin_lock_release(lock);
  auto runs = [](const std::vector<std::string>& all) {
    std::vector<std::string> lines;
    for (const std::string& line : all) {
      if (line.rfind("<6>tobrax-run: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  };
  ASSERT_TRUE(w->wait([&runs](const std::vector<std::string>& all) {
    return runs(all).size() >= 2;
  })) << testing::PrintToString(w->lines());
  site.call(0, kCallers[4]);
  ASSERT_TRUE(w->wait_for(listed(site, 0, kCallers[4])));
  // The first run's line names the caller it looked up as it started; its
  // program, started under Wine some 100 ms later, may have read a later
  // call. One more run follows it, and only one: it names the last call,
  // listed or already heading the pair.
  const std::vector<std::string> lines = runs(w->lines());
  ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], listed(site, 0, kCallers[1]));
  EXPECT_TRUE(lines[1] == listed(site, 0, kCallers[3]) ||
              lines[1] == run_line(site, 0, "\"" + std::string(kCallers[3]) +
                                                "\" already heads C:\\BBS\\BLT10: nothing written"))
      << lines[1];
  EXPECT_EQ(lines[2], listed(site, 0, kCallers[4]));
  // The pair as the program run by hand leaves it after what the runs read.
  std::vector<std::vector<std::string>> read;
  for (const char* first : {kCallers[1], kCallers[2], kCallers[3]}) {
    read.push_back(first == kCallers[3]
                       ? std::vector<std::string>{kCallers[3], kCallers[4]}
                       : std::vector<std::string>{first, kCallers[3], kCallers[4]});
  }
  bool matched = false;
  for (const auto& calls : read) {
    const auto [plain, twin] = by_hand(calls);
    matched = matched || (site.plain() == plain && site.twin() == twin);
  }
  EXPECT_TRUE(matched) << site.plain();
}

// A node folder moved away and back; a run that fails is logged, and the
// watching goes on.
TEST_F(WindowsWatch, AVanishedFolderReturnsAndAFailedRunIsLogged) {
  site.write(site.settings_file(3), "TOBRAX_BULLETIN=C:\\NOWHERE\\BLT10\r\nTOBRAX_DRIVE_C=" +
                                        native(site.drive_c()) + "\r\n");
  auto w = start();
  const std::string away = on_linux(site.host(WatchSite::node_name(2))) + ".away";
  from_linux("mv '" + on_linux(site.host(WatchSite::node_name(2))) + "' '" + away + "'");
  EXPECT_TRUE(w->wait_for("<4>tobrax-watch: " + site.instance(2) + ": the node directory " +
                          site.node(2) + " is gone: watched again when it returns"));
  site.call(3, kCallers[3]);
  // Its folder is missing: the program cannot write the bulletin.
  const std::string failed =
      "<3>tobrax-run: " + site.node(3) + ": TOBRAXM failed with status 255, \"Error Opening Out "
      "File!\": no new file can be made beside ";
  EXPECT_TRUE(w->wait([&failed](const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [&failed](const std::string& line) {
      return line.rfind(failed, 0) == 0;
    });
  })) << testing::PrintToString(w->lines());
  from_linux("mv '" + away + "' '" + on_linux(site.host(WatchSite::node_name(2))) + "'");
  EXPECT_TRUE(w->wait_for("<5>tobrax-watch: " + site.instance(2) + ": the node directory " +
                          site.node(2) + " is back: watched again"));
  site.call(2, kCallers[2]);
  EXPECT_TRUE(w->wait_for(listed(site, 2, kCallers[2]))) << testing::PrintToString(w->lines());
}

// Text of a file in UTF-16 with its byte order mark, as ASCII ('?' for the
// rest).
std::string utf16_text(const std::string& raw) {
  std::string text;
  if (raw.size() < 2 || raw.compare(0, 2, "\xff\xfe") != 0) return "not UTF-16: " + raw;
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    const unsigned c = static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8;
    text += c < 128 ? static_cast<char>(c) : '?';
  }
  return text;
}

// The task's XML is kept in the settings folder and registered; Wine's Task
// Scheduler keeps the registered task as a file of the prefix's system
// folder, though without its trigger and command (it writes them back
// empty), and starts nothing at a logon, which Wine has none of.
TEST_F(WindowsWatch, InstallRegistersTheLogonTaskAndUninstallRemovesIt) {
  const fs::path task = logon_task_file("tobrax-watch");
  const std::vector<std::string> args{"--config-dir", native(site.etc())};
  std::vector<std::string> install = args;
  install.push_back("--install");
  const ToolRun installed = run_tool(site.bin("tobrax-watch.exe"), install);
  ASSERT_EQ(installed.status, 0) << installed.out;
  const std::string xml = utf16_text(site.read(site.etc() + "/tobrax-watch.task.xml"));
  wchar_t account[256];
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(account, &size));
  std::string name;
  for (const wchar_t* c = account; *c != 0; ++c) name += static_cast<char>(*c);
  for (const std::string& part :
       {"<LogonTrigger>\r\n      <Enabled>true</Enabled>\r\n      <UserId>" + name +
            "</UserId>\r\n    </LogonTrigger>",
        "<Command>" + native(site.root()) + "\\bin\\tobrax-watch.exe</Command>",
        "<Arguments>--config-dir &quot;" + native(site.etc()) + "&quot;</Arguments>",
        std::string("<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>")}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
  }
  ASSERT_TRUE(fs::exists(task));
  const std::string registered = site.read(task.string());
  EXPECT_NE(registered.find("<Description>tobrax-watch: each node of the BBS runs after every "
                            "call</Description>"),
            std::string::npos)
      << registered;
  EXPECT_NE(registered.find("<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>"), std::string::npos);
  std::vector<std::string> uninstall = args;
  uninstall.push_back("--uninstall");
  const ToolRun removed = run_tool(site.bin("tobrax-watch.exe"), uninstall);
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(fs::exists(task));
}

}  // namespace
}  // namespace tools_test
