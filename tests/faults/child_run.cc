#include "tests/faults/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/program.h"

namespace faults {

namespace {

constexpr unsigned kChildTimeLimitSeconds = 30;

// The report the child writes while it exits: the calls of each kind of
// operation, then whether the armed fault happened.
struct Report {
  long calls[kOpKinds];
  long fired;
};

int report_fd = -1;

void report_at_exit() {
  Report report{};
  for (int op = 0; op < kOpKinds; ++op) {
    report.calls[op] = host::fault_calls(static_cast<host::Op>(op));
  }
  report.fired = host::fault_fired() ? 1 : 0;
  // Nothing is left to tell of a failed write: the test sees no report.
  const ssize_t written = write(report_fd, &report, sizeof report);
  (void)written;
}

[[noreturn]] void be_the_program(std::vector<char*>& argv,
                                 const std::string& drive_c, int out_fd,
                                 const std::optional<Fault>& fault) {
  alarm(kChildTimeLimitSeconds);  // a hang ends by SIGALRM
  if (dup2(out_fd, STDOUT_FILENO) < 0) _exit(120);
  close(out_fd);
  setenv("TOBRAX_DRIVE_C", drive_c.c_str(), 1);
  host::fault_disarm();
  if (fault) host::fault_arm(fault->op, fault->k, fault->error);
  std::atexit(report_at_exit);
  tobrax_main(static_cast<int>(argv.size()) - 1, argv.data());
  _exit(121);  // tobrax_main never returns
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

void take_report(int fd, ChildRun& run) {
  const std::string bytes = read_all(fd);
  Report report{};
  if (bytes.size() != sizeof report) return;
  std::memcpy(&report, bytes.data(), sizeof report);
  run.reported = true;
  std::copy(std::begin(report.calls), std::end(report.calls), run.calls.begin());
  run.fault_fired = report.fired != 0;
}

}  // namespace

ChildRun run_in_child(const std::vector<std::string>& args,
                      const std::string& drive_c,
                      const std::optional<Fault>& fault) {
  std::vector<std::string> texts{"TOBRAX"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int out_pipe[2];
  int report_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(report_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::fflush(nullptr);  // nothing of ours may be flushed twice by the child
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(out_pipe[0]);
    close(report_pipe[0]);
    report_fd = report_pipe[1];
    be_the_program(argv, drive_c, out_pipe[1], fault);
  }
  close(out_pipe[1]);
  close(report_pipe[1]);
  ChildRun run;
  run.out = read_all(out_pipe[0]);
  close(out_pipe[0]);
  take_report(report_pipe[0], run);
  close(report_pipe[0]);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(wait_status);
  run.status = run.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  return run;
}

}  // namespace faults
