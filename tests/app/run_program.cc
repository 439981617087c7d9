/*
 * Starts a child process with its standard input and output on pipes, and gathers its output and
 * exit status. The constructor builds the argument and environment lists, spawns the child and
 * keeps the parent's pipe ends; wait() reads the output to its end and then reaps the child. The
 * descriptors and the process id are set to -1 once used up, which lets close_input(), wait() and
 * the destructor run in any order and more than once. run_program() goes through the whole
 * sequence in one call.
 */
#include "tests/app/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace app_test {

namespace {

// Without a '=' the whole text counts as the name.
std::string name_of(const std::string& setting) {
  return setting.substr(0, setting.find('='));
}

// The test's environment without drive mappings and without the settings
// that extra replaces, then TOBRAX_DRIVE_C and extra.
std::vector<std::string> child_environment(const std::string& drive_c,
                                           const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // 13 is the length of the prefix, so a mapping of any drive letter is dropped, not just C.
    bool replaced = std::strncmp(*e, "TOBRAX_DRIVE_", 13) == 0;
    for (const std::string& x : extra) {
      replaced = replaced || name_of(x) == name_of(*e);
    }
    if (!replaced) {
      env.emplace_back(*e);
    }
  }
  env.push_back("TOBRAX_DRIVE_C=" + drive_c);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into texts, which must stay alive and unchanged until the spawn is done; the
// closing null ends the list for exec.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) {
    result.push_back(t.data());
  }
  result.push_back(nullptr);
  return result;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // End of file and a read error both end the loop, and what came before is returned.
    if (n <= 0) {
      return out;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

Started::Started(const std::string& program, const std::vector<std::string>& args,
                 const std::string& drive_c, const std::string& working_dir,
                 const std::vector<std::string>& extra_env) {
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(drive_c, extra_env);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 do not
  // carry the flag and stay open. A child that inherited the write end of its own input would
  // never see that input end.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                            argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies by now. If the parent kept the write end of the output, read_all
  // would never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  if (spawned != 0) {
    // The destructor does not run when the constructor throws, so both remaining descriptors are
    // closed here.
    pid_ = -1;
    close_input();
    close(out_fd_);
    out_fd_ = -1;
    throw std::runtime_error("cannot start " + program + ": " +
                             std::strerror(spawned));
  }
}

Started::~Started() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    (void)wait();
  }
  close_input();
}

void Started::close_input() {
  if (in_fd_ >= 0) {
    close(in_fd_);
  }
  in_fd_ = -1;
}

// The output is drained before waitpid, since a child blocked on a full pipe would never end. A
// further call returns the stored output again, but with status -1.
RunResult Started::wait() {
  RunResult result;
  if (out_fd_ >= 0) {
    out_ += read_all(out_fd_);
    close(out_fd_);
    out_fd_ = -1;
  }
  result.out = out_;
  if (pid_ <= 0) {
    return result;
  }
  int wait_status = 0;
  while (waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // The id may be reused once the child is reaped, so it is forgotten before the destructor could
  // signal it.
  pid_ = -1;
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    // SIGKILL is 9, so a killed program reports 137.
    result.status = 128 + WTERMSIG(wait_status);
  }
  return result;
}

RunResult run_program(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::string& working_dir,
                      const std::vector<std::string>& extra_env) {
  Started started(program, args, drive_c, working_dir, extra_env);
  // A program that reads its input finds it at an end at once; left open, it could keep wait()
  // blocked.
  started.close_input();
  return started.wait();
}

}  // namespace app_test
