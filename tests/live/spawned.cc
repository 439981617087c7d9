/*
 * Starts a program with its standard output on a pipe and collects that output against a deadline.
 * The constructor sets pid_ and out_fd_; read_line and finish both draw on read_some, which
 * appends to pending_ and sets at_end_ when the pipe ends. finish takes what read_line left, reaps
 * the child and sets pid_ to -1, after which signal and the destructor leave the process alone.
 */
#include "tests/live/spawned.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace live {

namespace {

// The pointers lead into texts, which must stay alive and unchanged until the spawn; posix_spawn
// finds the end of the list by the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Clamped at 0, because poll takes a negative timeout as no limit at all.
int remaining_ms(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

Spawned::Spawned(const std::string& program, const std::vector<std::string>& args,
                 const std::string& drive_c) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    // 13 is the length of the prefix, so an inherited TOBRAX_DRIVE_D=/x is dropped as well and the
    // child sees drive C alone.
    if (std::strncmp(*e, "TOBRAX_DRIVE_", 13) != 0) env_texts.emplace_back(*e);
  }
  env_texts.push_back("TOBRAX_DRIVE_C=" + drive_c);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  const int spawned =
      posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the writing end stayed open, read would never report the end of the output.
  close(out_pipe[1]);
  if (spawned != 0) {
    // A throwing constructor gets no destructor call, so the reading end is closed here.
    close(out_pipe[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  out_fd_ = out_pipe[0];
}

Spawned::~Spawned() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool Spawned::read_some(std::chrono::steady_clock::time_point until) {
  if (at_end_) return false;
  pollfd p{out_fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, remaining_ms(until));
  } while (ready < 0 && errno == EINTR);
  // A timeout leaves at_end_ false, which is how finish tells it from the end of the output.
  if (ready <= 0) return false;
  char buffer[4096];
  ssize_t n;
  do {
    n = read(out_fd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    at_end_ = true;
    return false;
  }
  pending_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool Spawned::read_line(std::string& line, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // With "one\ntw" pending, line becomes "one" and "tw" stays for the next call or for finish.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    if (!read_some(until)) return false;
  }
}

void Spawned::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

Spawned::Ended Spawned::finish(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  Ended ended;
  while (!at_end_) {
    if (!read_some(until) && !at_end_) {
      ended.timed_out = true;
      kill(pid_, SIGKILL);
      break;
    }
  }
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ended.exited = WIFEXITED(wait_status);
  ended.status = ended.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  ended.out = std::move(pending_);
  pending_.clear();
  return ended;
}

}  // namespace live
