/*
 * A run goes through three stages under one deadline: start the child with its output on two
 * pipes, collect both pipes until they end, then wait for the child itself. Overrunning in either
 * of the last two leads to a kill. The pipes are read together through poll, since a child blocked
 * on one full pipe would never finish the other.
 */
#include "tests/support/run_limited.h"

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

// Inherited variables that extra replaces are dropped first, then the "NAME=value" entries are
// added. An entry without "=", such as "PREFIX*", only removes and is not passed on.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!environment_replaces(extra, *e)) env.emplace_back(*e);
  }
  for (const std::string& x : extra) {
    if (x.find('=') != std::string::npos) env.push_back(x);
  }
  return env;
}

// The result points into texts and ends in the null that posix_spawn expects, so texts must stay
// alive and unchanged until the child has started.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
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
    // The pipe is empty for now but a writer still holds it. Without the non-blocking reading end,
    // read would wait here past the deadline.
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

// Collects both pipes until both end or the deadline passes; true when they
// ended in time.
bool collect(int out_fd, int err_fd, Clock::time_point deadline, LimitedRun& run) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Fractions of a millisecond are cut off, so with 0.7 ms left this already counts as expired.
    if (left.count() <= 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Nothing ready means poll's time ran out; the check at the top of the loop then ends the
    // collection.
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed writing end may show up as POLLHUP
      // alone, and drain finds the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!drain(fds[i].fd, *sinks[i])) {
        // poll skips negative descriptors, so a finished pipe stops waking the loop. The
        // descriptor itself is closed by run_limited.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  return true;
}

// Waits for the child until the deadline; true when it has ended.
bool wait_until(pid_t pid, Clock::time_point deadline, int& wait_status) {
  for (;;) {
    const pid_t done = waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) return true;
    // An error other than an interruption means there is no child left to wait for, so it ends the
    // wait.
    if (done < 0 && errno != EINTR) return true;
    if (Clock::now() >= deadline) return false;
    usleep(1000);
  }
}

}  // namespace

LimitedRun run_limited(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& working_dir,
                       std::chrono::milliseconds limit) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(env);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  int out_pipe[2];
  int err_pipe[2];
  // Only the reading ends are non-blocking: a child writing into a full pipe
  // must wait for the reader, not lose what it writes.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  for (int fd : {out_pipe[0], err_pipe[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry O_CLOEXEC, so the child keeps its standard output and
  // error while the original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  if (!working_dir.empty()) {
    // This happens in the child before the program is executed, so a relative program path is
    // looked up from working_dir.
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  }
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its writing ends, or the pipes would never reach their end and every
  // run would time out.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    // posix_spawn returns the error number instead of setting errno.
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }

  LimitedRun run;
  const Clock::time_point deadline = Clock::now() + limit;
  const bool ended = collect(out_pipe[0], err_pipe[0], deadline, run);
  int wait_status = 0;
  // Ended pipes do not prove an ended child, as it may close its output and run on; the wait
  // therefore shares the same deadline.
  if (!ended || !wait_until(pid, deadline, wait_status)) {
    run.timed_out = true;
    kill(pid, SIGKILL);
    // Reaps the killed child, so no zombie stays behind, and fills wait_status for the decoding
    // below.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  // Exit code 3 gives exit_status 3 and signal 0; death by SIGKILL leaves exit_status at -1 and
  // sets signal to 9.
  if (WIFEXITED(wait_status)) run.exit_status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  return run;
}

}  // namespace test_support
