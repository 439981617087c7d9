// Overlapping runs on one bulletin pair, as on a BBS whose nodes finish
// their calls at the same moment: in every round each of N nodes gets a new
// caller and N runs of a program start together on the one bulletin. Reports
// the throughput (runs per second of wall time, all rounds together), the
// median time of a round, and what the bulletin lost: the callers of a round
// missing from the plain bulletin after it, and the rounds after which the
// twin did not match the plain bulletin.
//
//   tobrax-bench-overlap --scratch DIR [--nodes N] [--rounds R] [--out FILE]
//                        LABEL=PROGRAM...
//
// DIR receives a small BBS (drive C: the user file set, DUMMYLOK.DAT, one
// node directory per node) built with the project's builder; every program
// starts on a fresh bulletin. Output, one line per program, tab-separated:
// label, nodes, rounds, runs, wall seconds, runs per second, round median
// ms, callers lost, pairs mismatched.
//
// Like the whole-process harness, this starts and reaps processes itself.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/userset_builder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kUsers = 1000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tobrax-bench-overlap: %s\n", what.c_str());
  std::exit(2);
}

void check(const std::string& error) {
  if (!error.empty()) fail(error);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Program {
  std::string label;
  std::string path;
};

struct Result {
  long runs = 0;
  double wall_s = 0;
  double round_median_ms = 0;
  long lost = 0;
  long mismatched = 0;
};

class Bbs {
 public:
  Bbs(const std::string& scratch, int nodes) : drive_c_(scratch + "/C"), nodes_(nodes) {
    fs::remove_all(drive_c_);
    fs::create_directories(drive_c_ + "/BBS/DATA");
    check(tools::build_synthetic_userset(drive_c_ + "/BBS/DATA/USERS", kUsers, {}));
    check(tools::build_lock_set(drive_c_ + "/BBS/DATA"));
    for (int node = 1; node <= nodes; ++node) fs::create_directories(node_dir(node));
    setenv("TOBRAX_DRIVE_C", drive_c_.c_str(), 1);
  }

  std::string node_dir(int node) const {
    return drive_c_ + "/BBS/NODE" + std::to_string(node);
  }

  // The caller of a node in a round: a user of the file, a new one each time.
  static std::string caller(long serial) {
    const tools::User u = tools::synthetic_user(static_cast<uint32_t>(serial % kUsers));
    return u.first + " " + u.last;
  }

  void fresh_bulletin() const {
    fs::remove(drive_c_ + "/BBS/BLT10");
    fs::remove(drive_c_ + "/BBS/BLT10G");
  }

  std::string plain() const { return read_all(drive_c_ + "/BBS/BLT10"); }
  std::string twin() const { return read_all(drive_c_ + "/BBS/BLT10G"); }
  int nodes() const { return nodes_; }

 private:
  std::string drive_c_;
  int nodes_;
};

pid_t start(const Program& program, int node) {
  const std::string node_arg = "C:\\BBS\\NODE" + std::to_string(node);
  std::vector<std::string> texts{program.path, node_arg, "C:\\BBS\\BLT10"};
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error =
      posix_spawn(&pid, program.path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) fail("cannot start " + program.path + ": " + std::strerror(error));
  return pid;
}

void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
}

// The twin without its colour sequences is the plain bulletin.
std::string without_colours(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b') {
      while (i < text.size() && text[i] != 'm') ++i;
      continue;
    }
    plain += text[i];
  }
  return plain;
}

std::string name_field(const std::string& name) {
  std::string field = " " + name;
  if (name.size() < 32) field.append(32 - name.size(), ' ');
  return field + " ";
}

Result run_rounds(const Bbs& bbs, const Program& program, int rounds) {
  bbs.fresh_bulletin();
  Result result;
  std::vector<double> round_ms;
  long serial = 0;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> callers;
    for (int node = 1; node <= bbs.nodes(); ++node) {
      callers.push_back(Bbs::caller(serial++));
      check(tools::write_node_configs(bbs.node_dir(node), "USERS", "C:\\BBS\\DATA",
                                      callers.back()));
    }
    const auto began = Clock::now();
    std::vector<pid_t> pids;
    for (int node = 1; node <= bbs.nodes(); ++node) pids.push_back(start(program, node));
    for (pid_t pid : pids) reap(pid);
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    round_ms.push_back(ms);
    result.wall_s += ms / 1000;
    result.runs += bbs.nodes();
    const std::string plain = bbs.plain();
    for (const std::string& caller : callers) {
      if (plain.find("\r\n" + name_field(caller)) == std::string::npos) ++result.lost;
    }
    if (without_colours(bbs.twin()) != plain) ++result.mismatched;
  }
  std::sort(round_ms.begin(), round_ms.end());
  result.round_median_ms = round_ms[round_ms.size() / 2];
  return result;
}

int to_int(const char* text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 100000) {
    fail(std::string("bad ") + what + ": " + text);
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  std::string scratch;
  std::string out_path;
  int nodes = 4;
  int rounds = 100;
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scratch" && i + 1 < argc) {
      scratch = argv[++i];
    } else if (a == "--nodes" && i + 1 < argc) {
      nodes = to_int(argv[++i], "--nodes");
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = to_int(argv[++i], "--rounds");
    } else if (a == "--out" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (a.find('=') != std::string::npos && a[0] != '-') {
      programs.push_back({a.substr(0, a.find('=')), a.substr(a.find('=') + 1)});
    } else {
      fail("unknown argument " + a);
    }
  }
  if (scratch.empty() || programs.empty()) fail("need --scratch DIR and LABEL=PROGRAM");
  const Bbs bbs(scratch, nodes);
  std::ostringstream table;
  for (const Program& program : programs) {
    const Result r = run_rounds(bbs, program, rounds);
    table << program.label << '\t' << nodes << '\t' << rounds << '\t' << r.runs << '\t'
          << r.wall_s << '\t' << r.runs / r.wall_s << '\t' << r.round_median_ms << '\t'
          << r.lost << '\t' << r.mismatched << '\n';
  }
  std::fputs(table.str().c_str(), stdout);
  if (!out_path.empty()) {
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << table.str();
  }
  return 0;
}
