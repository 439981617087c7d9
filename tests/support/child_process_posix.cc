/*
 * Runs a child process with pipes on its standard streams and gathers what it writes until it ends
 * or a deadline passes. The constructor keeps the parent's pipe ends; read_some moves bytes from
 * them into out_ and err_ and sets a descriptor to -1 when its pipe ends. read_line takes lines
 * off the front of out_, and finish hands over the rest, reaps the child and sets pid_ to -1.
 * run_limited is a constructor call followed by finish.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/child_environment.h"

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!environment_replaces(extra, *e)) env.emplace_back(*e);
  }
  // Entries without '=' only remove: {"TOBRAX_*", "TOBRAX_DRIVE_C=/x"} drops every inherited
  // TOBRAX_ name, then adds the one variable.
  for (const std::string& x : extra) {
    if (x.find('=') != std::string::npos) env.push_back(x);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

// Setting fd to -1 makes a second close of the same variable do nothing, which close_all and the
// destructor rely on.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there; false once the pipe has reached its end.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty for now but still open; without O_NONBLOCK on the descriptor
    // this loop would block here instead.
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// Waits for the child until the deadline; true when it has ended.
bool wait_until(pid_t pid, Clock::time_point deadline, int& wait_status) {
  for (;;) {
    // Asked before the deadline is checked, so a child that has already ended is reaped even when
    // no time is left.
    const pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    if (Clock::now() >= deadline) return false;
    usleep(1000);
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const std::string& working_dir,
                           Pipes pipes) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(env);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  // Pipes not asked for stay at -1, which the closing and fcntl steps skip.
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  const auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if ((pipes.input && pipe2(in_pipe, O_CLOEXEC) != 0) || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      (pipes.errors && pipe2(err_pipe, O_CLOEXEC) != 0)) {
    close_all();
    throw std::runtime_error("pipe failed");
  }
  // Only the reading ends are non-blocking: a child writing into a full pipe
  // must wait for the reader, not lose what it writes.
  for (int fd : {out_pipe[0], err_pipe[0]}) {
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made by dup2 does not inherit close-on-exec, so the child keeps its standard
  // stream while the original pipe ends close at exec.
  if (pipes.input) posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  if (pipes.errors) posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  if (!working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  }
  const int spawned =
      posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends must go from this process: an open writing end here would keep the output
  // pipes from ever reporting their end.
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  // posix_spawn returns the error number itself. The destructor does not run after a throw from
  // here, so the remaining ends are closed first.
  if (spawned != 0) {
    pid_ = -1;
    close_all();
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close_fd(in_fd_);
  close_fd(out_fd_);
  close_fd(err_fd_);
}

void ChildProcess::close_input() { close_fd(in_fd_); }

void ChildProcess::signal(int number) {
  // After finish pid_ is -1, and kill with -1 would signal every process the test may reach.
  if (pid_ > 0) kill(pid_, number);
}

bool ChildProcess::read_some(Clock::time_point deadline) {
  // poll ignores a negative descriptor, so a pipe that has ended, or was never made, takes no
  // part.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  std::string* sinks[2] = {&out_, &err_};
  int* ends[2] = {&out_fd_, &err_fd_};
  for (;;) {
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Less than a millisecond left rounds down to 0, so this can return false slightly before the
    // deadline.
    if (left.count() <= 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready <= 0) continue;  // interrupted, or the deadline checked above
    for (int i = 0; i < 2; ++i) {
      // revents also reports a hang-up that was not asked for; drain then finds the end of the
      // pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!drain(fds[i].fd, *sinks[i])) {
        close_fd(*ends[i]);
        fds[i].fd = -1;
      }
    }
    return true;
  }
}

bool ChildProcess::read_line(std::string& line, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const size_t end = out_.find('\n');
    if (end != std::string::npos) {
      line = out_.substr(0, end);
      out_.erase(0, end + 1);
      return true;
    }
    // Checking out_fd_ avoids waiting on standard error once standard output has ended. An
    // unfinished last line stays in out_ for finish.
    if (out_fd_ < 0 || !read_some(deadline)) return false;
  }
}

LimitedRun ChildProcess::finish(std::chrono::milliseconds limit) {
  LimitedRun run;
  const Clock::time_point deadline = Clock::now() + limit;
  // The input pipe stays open here, so a child that reads its input to the end needs close_input
  // first.
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    // The clock is checked again because read_some also returns false just short of the deadline
    // or when both pipes have ended.
    if (!read_some(deadline) && Clock::now() >= deadline) break;
  }
  int wait_status = 0;
  // A pipe still open here means the deadline has passed, so the child is killed without trying
  // wait_until.
  if (out_fd_ >= 0 || err_fd_ >= 0 || !wait_until(pid_, deadline, wait_status)) {
    run.timed_out = true;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  close_fd(out_fd_);
  close_fd(err_fd_);
  // Only one of the two applies: "exit 3" gives exit_status 3 and leaves signal at 0, while a
  // SIGKILL gives signal 9 and leaves exit_status at -1.
  if (WIFEXITED(wait_status)) run.exit_status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  run.out = std::move(out_);
  run.err = std::move(err_);
  out_.clear();
  err_.clear();
  return run;
}

LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& working_dir,
                       std::chrono::milliseconds limit) {
  ChildProcess child(program, args, env, working_dir, {.input = false, .errors = true});
  return child.finish(limit);
}

}  // namespace test_support
