// After-call latency through tobrax-watch: from the close of a node's
// QORMENU.CNF (written as the BBS writes it) to the pair renamed into place
// and to the run's line on the watcher's standard error, for one node and
// for eight nodes whose calls end at once; beside the run itself
// (tobrax-run started directly for one node, from its start to its end).
//
//   tobrax-bench-watch --bin DIR [--rounds N] [--wine WINE-RUN PREFIX]
//
// DIR holds tobrax-watch, tobrax-run and TOBRAXM of one build (with --wine,
// the Windows build's .exe files, run under Wine through cmake/wine-run in
// PREFIX; the calls still end on the Linux side, as DOSBox ends them); they are
// copied into a scratch BBS (eight nodes, sixteen users, one bulletin), so
// that the runs find the program beside the launcher as the package
// installs them. Every run rewrites the pair: each round's callers are not
// the one heading it. Run as root, the harness first becomes the account
// nobody, since neither tool runs as root.
//
// This harness measures processes, so it starts them, reads their output and
// watches the bulletin folder itself: the one place outside the host layer
// that calls the operating system for this.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/instance_settings.h"
#include "tools/userset_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 8;
const char* const kFirst[16] = {"JOHN", "ANNA", "CARL", "DORA", "EMIL", "FAYE", "GUS",  "HEDY",
                                "IVAN", "JUNE", "KARL", "LENA", "MAX",  "NINA", "OTTO", "PIA"};

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "tobrax-bench-watch: %s\n", what.c_str());
  std::exit(1);
}

void check(const std::string& error, const char* what) {
  if (!error.empty()) die(std::string(what) + ": " + error);
}

std::string caller(int i) { return std::string(kFirst[i]) + " CALLER"; }

// The programs as one platform runs them: on Linux itself, or under Wine,
// where a host path is on drive Z, the settings file of an instance has '%'
// for each backslash of its escapes, and each watcher's line has its time
// before it.
struct Platform {
  std::vector<std::string> wine;  // {wine-run, prefix}, or empty
  bool windows() const { return !wine.empty(); }
  std::string exe(const std::string& name) const { return windows() ? name + ".exe" : name; }
  std::string path(const std::string& host) const {
    if (!windows()) return host;
    std::string out = "Z:" + host;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
  }
  std::string instance(const std::string& host) const {
    return tools::escape_instance(windows() ? "/Z" + host : host);
  }
  std::string settings_name(const std::string& host) const {
    std::string name = instance(host);
    if (windows()) std::replace(name.begin(), name.end(), '\\', '%');
    return name + ".conf";
  }
  std::vector<std::string> command(const std::string& program,
                                   const std::vector<std::string>& args) const {
    std::vector<std::string> argv = wine;
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  std::string line(std::string text) const {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return windows() && text.size() > 20 ? text.substr(20) : text;
  }
};
Platform g_platform;

struct Site {
  std::string root, drive, etc, bin;
  std::string node(int i) const { return drive + "/BBS/NODE" + std::to_string(i + 1); }
  // The BBS's end of a call: QORMENU.CNF written in place and closed.
  void call(int node_index, int user) const {
    tools::Bytes bytes;
    check(tools::encode_menu_config(caller(user), bytes), "menu record");
    const std::string path = node(node_index) + "/QORMENU.CNF";
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0) {
      die("cannot write " + path);
    }
  }
};

Site make_site(const std::string& bin) {
  Site s;
  char scratch[] = "/tmp/tobrax-bench-watch-XXXXXX";
  if (mkdtemp(scratch) == nullptr) die("mkdtemp");
  s.root = scratch;
  s.drive = s.root + "/C";
  s.etc = s.root + "/etc";
  s.bin = s.root + "/bin";
  fs::create_directories(s.drive + "/BBS/DATA");
  fs::create_directories(s.etc);
  fs::create_directories(s.bin);
  fs::permissions(s.etc, fs::perms(0755));
  std::vector<tools::User> users(16);
  for (int i = 0; i < 16; ++i) {
    users[i].first = kFirst[i];
    users[i].last = "CALLER";
    users[i].calls = 100 + i;
    users[i].from = "Town " + std::to_string(i);
  }
  check(tools::build_userset(s.drive + "/BBS/DATA/USERS", users, {}), "user set");
  check(tools::build_lock_set(s.drive + "/BBS/DATA", {}), "lock set");
  for (int i = 0; i < kNodes; ++i) {
    fs::create_directories(s.node(i));
    check(tools::write_node_configs(s.node(i), "USERS", "C:\\BBS\\DATA", caller(i)), "node");
    std::ofstream(s.etc + "/" + g_platform.settings_name(s.node(i)))
        << "TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DRIVE_C=" << g_platform.path(s.drive) << "\n";
  }
  for (const char* program : {"tobrax-watch", "tobrax-run", "TOBRAXM"}) {
    fs::copy_file(bin + "/" + g_platform.exe(program), s.bin + "/" + g_platform.exe(program));
  }
  return s;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  double median, p90;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)]};
}

pid_t spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) {
    die("cannot start " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The watcher's standard error, line by line, and the bulletin folder's
// renames, each stamped when it is read.
class Watched {
 public:
  Watched(const Site& site) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) die("pipe");
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = spawn(g_platform.command(site.bin + "/" + g_platform.exe("tobrax-watch"),
                                    {"--config-dir", g_platform.path(site.etc)}),
                 null, ends[1]);
    close(ends[1]);
    close(null);
    err_ = ends[0];
    notify_ = inotify_init1(IN_CLOEXEC);
    if (notify_ < 0 || inotify_add_watch(notify_, (site.drive + "/BBS").c_str(), IN_MOVED_TO) < 0) {
      die("inotify");
    }
    while (line().find("watching 8 nodes") == std::string::npos) {
    }
  }
  ~Watched() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // Waits for runs run lines; *pair is when the last plain bulletin of
  // them was renamed into place.
  Clock::time_point runs(int count, Clock::time_point* pair) {
    int lines = 0;
    Clock::time_point last_line;
    // The lines read so far, several runs' at a time as they come.
    auto take_lines = [&]() {
      for (size_t end; lines < count && (end = buffer_.find('\n')) != std::string::npos;) {
        last_ = g_platform.line(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        last_line = Clock::now();
        if (last_.rfind("<6>tobrax-run: ", 0) != 0 ||
            last_.find(" listed in ") == std::string::npos) {
          die("unexpected line: " + last_);
        }
        ++lines;
      }
    };
    take_lines();
    while (lines < count) {
      pollfd fds[2] = {{err_, POLLIN, 0}, {notify_, POLLIN, 0}};
      if (poll(fds, 2, 60000) <= 0) {
        die("no run line within a minute (" + std::to_string(lines) + " of " +
            std::to_string(count) + " came; the last: " + last_ + ")");
      }
      if ((fds[1].revents & POLLIN) != 0) read_renames(pair);
      if ((fds[0].revents & POLLIN) == 0) continue;
      read_some();
      take_lines();
    }
    pollfd rest{notify_, POLLIN, 0};
    while (poll(&rest, 1, 0) == 1) read_renames(pair);
    return last_line;
  }

 private:
  void read_some() {
    char chunk[4096];
    const ssize_t n = read(err_, chunk, sizeof chunk);
    if (n <= 0) die("the watcher ended");
    buffer_.append(chunk, static_cast<size_t>(n));
  }
  std::string line() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      read_some();
    }
  }
  void read_renames(Clock::time_point* pair) {
    alignas(inotify_event) char chunk[4096];
    const ssize_t n = read(notify_, chunk, sizeof chunk);
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, chunk + at, sizeof event);
      if (event.len > 0 && std::strcmp(chunk + at + sizeof event, "BLT10") == 0) {
        *pair = Clock::now();
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  pid_t pid_ = -1;
  int err_ = -1;
  int notify_ = -1;
  std::string buffer_;
  std::string last_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string bin;
  int rounds = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--bin") == 0) bin = argv[i + 1];
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--wine") == 0 && i + 2 < argc) {
      g_platform.wine = {argv[i + 1], argv[i + 2]};
      ++i;
    }
  }
  if (bin.empty() || rounds < 3) die("usage: tobrax-bench-watch --bin DIR [--rounds N]");
  if (!g_platform.windows() && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                         setresuid(65534, 65534, 65534) != 0)) {
    die("cannot become nobody");
  }
  const Site site = make_site(bin);

  // The run itself: tobrax-run for node 1, from its start to its end.
  std::vector<double> direct;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (int r = 0; r < rounds; ++r) {
    site.call(0, r % 2 == 0 ? 8 : 9);
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(g_platform.command(site.bin + "/" + g_platform.exe("tobrax-run"),
                                               {"--config-dir", g_platform.path(site.etc),
                                                g_platform.instance(site.node(0))}),
                            null, null);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("tobrax-run failed");
    direct.push_back(ms(Clock::now() - start));
  }

  std::vector<double> one_pair, one_line, all_pair, all_line;
  {
    Watched watched(site);
    for (int r = 0; r < rounds; ++r) {
      site.call(0, r % 2 == 0 ? 10 : 11);
      const Clock::time_point closed = Clock::now();
      Clock::time_point pair;
      const Clock::time_point line = watched.runs(1, &pair);
      one_pair.push_back(ms(pair - closed));
      one_line.push_back(ms(line - closed));
    }
    for (int r = 0; r < rounds; ++r) {
      for (int i = 0; i < kNodes; ++i) site.call(i, (r % 2) * 8 + i);
      const Clock::time_point closed = Clock::now();
      Clock::time_point pair;
      const Clock::time_point line = watched.runs(kNodes, &pair);
      all_pair.push_back(ms(pair - closed));
      all_line.push_back(ms(line - closed));
    }
  }
  fs::remove_all(site.root);
  const Stats d = stats(direct), op = stats(one_pair), ol = stats(one_line), ap = stats(all_pair),
              al = stats(all_line);
  std::printf("| What | Median ms | 90th percentile ms |\n|---|---:|---:|\n");
  std::printf("| the run itself: tobrax-run for one node, start to end | %.1f | %.1f |\n",
              d.median, d.p90);
  std::printf("| one node: close to pair written | %.1f | %.1f |\n", op.median, op.p90);
  std::printf("| one node: close to the run's line | %.1f | %.1f |\n", ol.median, ol.p90);
  std::printf("| eight at once: close to the last pair written | %.1f | %.1f |\n", ap.median,
              ap.p90);
  std::printf("| eight at once: close to the last run's line | %.1f | %.1f |\n", al.median,
              al.p90);
  std::printf("\nrounds %d; the watcher adds %.1f ms (one node, median to the run's line, "
              "beside the run itself)\n",
              rounds, ol.median - d.median);
  return 0;
}
