// live_node_writer: acts as another BBS node on a user file set. It builds
// the set (the population's users, every header with mode 3 as the nodes
// that share it open it), prints "ready", then changes the set until it is
// sent SIGTERM or its time is up. Before it ends it writes both headers once
// more (a program that opened the set may have written its own images over
// them), checks its tree and that the files hold what it wrote, and prints
// what it did. Exit status 0 when every check held, 1 otherwise.
//
//   live_node_writer BASE [--node-size N] [--compression N] [--seed N]
//                         [--pause-us N] [--step-pause-us N] [--max-seconds N]
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tests/live/other_node.h"
#include "tests/live/population.h"
#include "tools/userset_builder.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

struct Settings {
  std::string base;
  unsigned node_size = 256;
  unsigned compression = 0;
  unsigned seed = 1;
  unsigned pause_us = 100;
  unsigned step_pause_us = 1000;
  unsigned max_seconds = 300;
};

bool parse(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      s.base = arg;
      continue;
    }
    if (i + 1 >= argc) return false;
    const unsigned value = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
    if (arg == "--node-size") s.node_size = value;
    else if (arg == "--compression") s.compression = value;
    else if (arg == "--seed") s.seed = value;
    else if (arg == "--pause-us") s.pause_us = value;
    else if (arg == "--step-pause-us") s.step_pause_us = value;
    else if (arg == "--max-seconds") s.max_seconds = value;
    else return false;
  }
  return !s.base.empty();
}

int run(const Settings& s) {
  const std::vector<live::Member> members = live::initial_members();
  tools::UsersetOptions options;
  options.node_size = static_cast<uint16_t>(s.node_size);
  options.compression = static_cast<uint8_t>(s.compression);
  options.mode = 0x03;  // shared, permanent: what TOBRAXM opens it with
  options.keep_nodes = true;
  tools::UsersetReport report;
  if (std::string e = tools::build_userset(s.base, live::users_of(members), options, &report);
      !e.empty()) {
    std::printf("cannot build the user file set: %s\n", e.c_str());
    return 1;
  }
  live::OtherNode node(s.base, report, members, s.seed, s.step_pause_us);
  std::printf("ready\n");
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.max_seconds);
  while (stop_requested == 0 && std::chrono::steady_clock::now() < deadline) {
    node.change();
    if (s.pause_us > 0) usleep(s.pause_us);
  }
  node.rewrite_headers();
  std::string problem = node.check_tree();
  if (problem.empty()) problem = node.check_files();
  std::printf("writer: %s\n", node.summary().c_str());
  std::printf("writer check: %s\n", problem.empty() ? "ok" : problem.c_str());
  return problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
  std::signal(SIGTERM, request_stop);
  Settings settings;
  if (!parse(argc, argv, settings)) {
    std::fprintf(stderr, "usage: live_node_writer BASE [--node-size N] [--compression N] "
                         "[--seed N] [--pause-us N] [--step-pause-us N] [--max-seconds N]\n");
    return 2;
  }
  try {
    return run(settings);
  } catch (const std::exception& e) {
    std::printf("writer failed: %s\n", e.what());
    return 1;
  }
}
