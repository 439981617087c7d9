// Whole-process timing: runs several programs many times each, interleaved
// round by round so that a change in the machine's load touches them all
// alike, and reports per program the median (and 10th and 90th percentile)
// of the wall time of one run, from the start of the spawn until the parent
// has reaped the child, and the median of its processor time (user + system).
//
//   tobrax-bench-process [--runs N] [--warmup N] [--out FILE]
//       --case NAME [--env K=V]... [--restore FROM TO]... [--status S]
//              -- PROGRAM ARG...
//       --case ...
//
// --restore puts the bytes of FROM into TO before every run of the case (not
// timed), and after every run checks that the program rewrote TO: the run was
// a full one. --status is the exit status every run must end with (0).
// Standard output and error of the programs go to /dev/null.
//
// This harness measures processes, so it starts and reaps them itself; it is
// the one place outside the host layer that calls the operating system.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Restore {
  std::string from_bytes;
  std::string to;
};

struct Case {
  std::string name;
  std::vector<std::string> env;   // K=V, added to (or replacing in) environ
  std::vector<Restore> restores;
  int status = 0;
  std::vector<std::string> argv;
  std::vector<double> wall_us;
  std::vector<double> cpu_us;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tobrax-bench-process: %s\n", what.c_str());
  std::exit(2);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a file back as it was and waits until it is on disk, so that a run
// meets an old bulletin the way a BBS does (written long before), not one
// whose blocks are still being written out.
void restore_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) ==
                           static_cast<ssize_t>(bytes.size());
  ok = fd >= 0 && fsync(fd) == 0 && ok;
  if (fd >= 0 && close(fd) != 0) ok = false;
  if (!ok) fail("cannot write " + path);
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) fail("cannot write " + path);
}

double now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double timeval_us(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

// The process environment with the case's variables set.
std::vector<std::string> environment_of(const Case& c) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& kv : c.env) {
    const std::string key = kv.substr(0, kv.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    env.push_back(kv);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

class Runner {
 public:
  explicit Runner(int null_fd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, null_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, null_fd, STDERR_FILENO);
  }
  ~Runner() { posix_spawn_file_actions_destroy(&actions_); }

  void run(Case& c, bool keep) {
    for (const Restore& r : c.restores) restore_file(r.to, r.from_bytes);
    std::vector<std::string> env_texts = environment_of(c);
    std::vector<std::string> arg_texts = c.argv;
    std::vector<char*> env = pointers(env_texts);
    std::vector<char*> args = pointers(arg_texts);

    const double start = now_us();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions_, nullptr, args.data(), env.data()) != 0) {
      fail("cannot start " + c.argv[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) fail("lost " + c.argv[0]);
    const double wall = now_us() - start;

    if (!WIFEXITED(status) || WEXITSTATUS(status) != c.status) {
      fail(c.name + ": exit status " + std::to_string(WEXITSTATUS(status)));
    }
    for (const Restore& r : c.restores) {
      if (read_all(r.to) == r.from_bytes) fail(c.name + ": " + r.to + " was not rewritten");
    }
    if (keep) {
      c.wall_us.push_back(wall);
      c.cpu_us.push_back(timeval_us(usage.ru_utime) + timeval_us(usage.ru_stime));
    }
  }

 private:
  posix_spawn_file_actions_t actions_{};
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

int to_int(const char* text, const char* what) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 0 || n > 1000000) fail(std::string("bad ") + what);
  return static_cast<int>(n);
}

// One case's options up to its "--", then its command up to the next --case.
int parse_case(int argc, char** argv, int i, Case& c) {
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string a = argv[i];
    if (a == "--env" && i + 1 < argc) {
      c.env.emplace_back(argv[++i]);
    } else if (a == "--restore" && i + 2 < argc) {
      c.restores.push_back({read_all(argv[i + 1]), argv[i + 2]});
      i += 2;
    } else if (a == "--status" && i + 1 < argc) {
      c.status = to_int(argv[++i], "--status");
    } else {
      fail(c.name + ": unknown option " + a);
    }
  }
  for (++i; i < argc && std::strcmp(argv[i], "--case") != 0; ++i) c.argv.emplace_back(argv[i]);
  if (c.argv.empty()) fail(c.name + ": no program");
  return i;
}

void report(const std::vector<Case>& cases, const std::string& out_path) {
  std::ostringstream table;
  table << "case\truns\twall_median_us\twall_p10_us\twall_p90_us\tcpu_median_us\n";
  for (const Case& c : cases) {
    table << c.name << '\t' << c.wall_us.size() << '\t' << percentile(c.wall_us, 0.5)
          << '\t' << percentile(c.wall_us, 0.1) << '\t' << percentile(c.wall_us, 0.9)
          << '\t' << percentile(c.cpu_us, 0.5) << '\n';
  }
  std::fputs(table.str().c_str(), stdout);
  if (!out_path.empty()) write_all(out_path, table.str());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  int warmup = 10;
  std::string out_path;
  std::vector<Case> cases;
  for (int i = 1; i < argc;) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = to_int(argv[i + 1], "--runs");
      i += 2;
    } else if (a == "--warmup" && i + 1 < argc) {
      warmup = to_int(argv[i + 1], "--warmup");
      i += 2;
    } else if (a == "--out" && i + 1 < argc) {
      out_path = argv[i + 1];
      i += 2;
    } else if (a == "--case" && i + 1 < argc) {
      cases.emplace_back();
      cases.back().name = argv[i + 1];
      i = parse_case(argc, argv, i + 2, cases.back());
    } else {
      fail("unknown argument " + a);
    }
  }
  if (cases.empty() || runs < 1) fail("nothing to run");

  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) fail("cannot open /dev/null");
  Runner runner(null_fd);
  // Each round runs every case once, starting with a different case each
  // round, so that no case always follows the same one.
  for (int round = 0; round < warmup + runs; ++round) {
    for (size_t j = 0; j < cases.size(); ++j) {
      runner.run(cases[(static_cast<size_t>(round) + j) % cases.size()], round >= warmup);
    }
  }
  report(cases, out_path);
  close(null_fd);
  return 0;
}
