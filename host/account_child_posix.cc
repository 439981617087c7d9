/*
 * Runs work under another account by forking a child that gives up its own identity before doing
 * anything else. Both run functions go through start, which ties the child's output to a pipe, and
 * the parent then reads that pipe to its end before it waits. Waiting first could deadlock, since
 * a child blocked on a full pipe never exits. Failures inside the child reach the parent only as
 * exit codes: 126 for set-up or identity, 127 for a failed exec, 125 for a failed write.
 */
#include "host/account_child.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// In the child: the account's groups, group and user, for good; false when
// any step fails (the child then ends without doing anything).
bool become(const AccountIdentity& account) {
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // A negative result means the list did not fit, and count then holds the size needed for the
  // second try.
  if (getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  // Groups go first and the user last, because once the user is no longer root the process may not
  // change its groups.
  if (setgroups(groups.size(), groups.data()) != 0) return false;
  if (setresgid(account.gid, account.gid, account.gid) != 0) return false;
  if (setresuid(account.uid, account.uid, account.uid) != 0) return false;
  if (geteuid() != account.uid || getegid() != account.gid) return false;
  setenv("HOME", account.home.c_str(), 1);
  setenv("USER", account.name.c_str(), 1);
  setenv("LOGNAME", account.name.c_str(), 1);
  return chdir("/") == 0;
}

void read_all(int fd, size_t max_output, std::string* out) {
  out->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the limit the loop still reads but drops the bytes, so the child never blocks on a full
    // pipe. With a limit of 10 and 8 bytes held, a read of 5 adds 2.
    const size_t room = max_output > out->size() ? max_output - out->size() : 0;
    out->append(buffer, std::min(room, static_cast<size_t>(n)));
  }
}

int wait_for(pid_t pid, int* status, int* signal) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  *signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  return 0;
}

// Forks a child whose standard output (and, with both, standard error) is
// the write end of a pipe; in the child, after the identity is taken, in
// runs. Returns the pid, or -1 with errno set.
template <typename Child>
pid_t start(const AccountIdentity& account, bool both, int* read_end, Child in) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  // Text still buffered here would be copied by fork and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(ends[0]);
    close(ends[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, 0) < 0 || dup2(ends[1], 1) < 0 ||
        (both && dup2(ends[1], 2) < 0) || !become(account)) {
      _exit(126);
    }
    in(ends[1]);
    _exit(127);
  }
  // While the parent held this end open, read_all would never see end of file.
  close(ends[1]);
  *read_end = ends[0];
  return pid;
}

}  // namespace

std::string find_account(const std::string& name, AccountIdentity* out) {
  errno = 0;
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) return "no account \"" + name + "\" in the password database";
  out->uid = entry->pw_uid;
  out->gid = entry->pw_gid;
  out->name = entry->pw_name;
  out->home = entry->pw_dir != nullptr ? entry->pw_dir : "/";
  const group* g = getgrgid(entry->pw_gid);
  out->group = g != nullptr && g->gr_name != nullptr ? g->gr_name : std::to_string(out->gid);
  // Tested by number, so an account of another name with uid 0 is refused too.
  if (out->uid == 0) return "the account \"" + name + "\" is root";
  return "";
}

int run_as_account(const AccountIdentity& account, const std::function<std::string()>& body,
                   std::string* output, int* status) {
  int read_end = -1;
  const pid_t pid = start(account, false, &read_end, [&body](int out) {
    const std::string text = body();
    size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = write(out, text.data() + at, text.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(125);
      at += static_cast<size_t>(n);
    }
    // _exit does not flush stdio, so anything body left buffered for standard output goes out
    // here, after text on the same pipe.
    std::fflush(nullptr);
    _exit(0);
  });
  if (pid < 0) return errno;
  read_all(read_end, static_cast<size_t>(-1), output);
  close(read_end);
  int signal = 0;
  if (int e = wait_for(pid, status, &signal); e != 0) return e;
  // A child killed by signal 9 gives 137.
  if (*status < 0) *status = 128 + signal;
  return 0;
}

int run_program_as_account(const AccountIdentity& account, const std::string& path,
                           const std::vector<std::string>& argv, size_t max_output,
                           ChildRun* run) {
  int read_end = -1;
  const pid_t pid = start(account, true, &read_end, [&path, &argv](int) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Returns only on failure, and start then ends the child with 127.
    execv(path.c_str(), args.data());
  });
  if (pid < 0) return errno;
  read_all(read_end, max_output, &run->output);
  close(read_end);
  return wait_for(pid, &run->status, &run->signal);
}

}  // namespace host
