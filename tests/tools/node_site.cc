#include "tests/tools/node_site.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tools/userset_builder.h"

extern char** environ;

namespace tools_test {

namespace fs = std::filesystem;

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TOBRAX_", 7) != 0) env_texts.emplace_back(*e);
  }
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                                  argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    throw std::runtime_error("cannot start " + program);
  }
  ToolRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.out.append(buffer, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}

NodeSite::NodeSite() {
  std::string pattern = testing::TempDir() + "tobrax-node-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(node_dir());
  fs::create_directories(drive_c() + "/BBS/DATA");
  fs::create_directories(etc());
  fs::create_directories(root_ + "/bin");
  std::vector<tools::User> users(1);
  users[0].first = "JOHN";
  users[0].last = "SMITH";
  users[0].calls = 42;
  users[0].from = "Springfield, IL";
  std::string e = tools::build_userset(drive_c() + "/BBS/DATA/USERS", users, {});
  if (e.empty()) e = tools::build_lock_set(drive_c() + "/BBS/DATA");
  if (e.empty()) e = tools::write_node_configs(node_dir(), "USERS", "C:\\BBS\\DATA", "JOHN SMITH");
  if (!e.empty()) throw std::runtime_error(e);
  for (const char* built : {TOBRAX_RUN_PATH, TOBRAXM_PATH, TOBRAXS_PATH}) {
    fs::copy_file(built, bin(fs::path(built).filename().string()));
  }
}

NodeSite::~NodeSite() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void NodeSite::write(const std::string& path, const std::string& bytes) const {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string NodeSite::read(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::map<std::string, std::string> NodeSite::snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.is_regular_file()) files[entry.path().string()] = read(entry.path().string());
  }
  return files;
}

}  // namespace tools_test
