// The launcher's view of the system, on POSIX.
#include "host/launch.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/path_walk_posix.h"

// Answers the launcher's questions about accounts, folders, files and locks, reads settings files
// that others must not be able to change, and runs child programs. A failure with a reason comes
// back as an errno value (0 for success) or as message text (empty for success). read_private_file
// and probe_new_file_beside work relative to the folder descriptor that walk_host_path leaves in a
// WalkEnd, so they use it before walk_release. run_child passes environ on, so what
// set_environment changes must be set before the start to reach the child.
extern char** environ;

namespace host {

namespace {

// Owned by root or the running account, writable by no one else.
std::string ownership_problem(const struct stat& info, const std::string& what) {
  const uid_t me = geteuid();
  if (info.st_uid != 0 && info.st_uid != me) {
    return what + " is owned by uid " + std::to_string(info.st_uid) +
           ", neither root nor the account that runs it (uid " + std::to_string(me) + ")";
  }
  // Mode 0664 has 0020 in common with the two write bits and is reported as writable by its group;
  // 0666 is reported as writable by everyone; 0644 passes.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return what + " is writable by " +
           ((info.st_mode & S_IWOTH) != 0 ? "everyone" : "its group") + " (mode " + mode +
           "; chmod go-w it)";
  }
  return "";
}

}  // namespace

int own_folder(char* out, size_t cap) {
  // Below 2 there is no room for a character and its terminator, and with 0 the cap - 1 below
  // would wrap round.
  if (cap < 2) return ENAMETOOLONG;
  const ssize_t n = readlink("/proc/self/exe", out, cap - 1);
  if (n < 0) return errno;
  // readlink cuts a long path without an error, so a full buffer counts as cut, even when the path
  // fitted exactly.
  if (static_cast<size_t>(n) >= cap - 1) return ENAMETOOLONG;
  out[n] = '\0';
  // "/opt/bbs/run" becomes "/opt/bbs"; for "/run" the slash itself is kept, so the result is "/"
  // and not an empty string.
  char* slash = std::strrchr(out, '/');
  if (slash == nullptr) return ENOENT;
  *(slash == out ? slash + 1 : slash) = '\0';
  return 0;
}

Account running_account() {
  Account account;
  account.uid = geteuid();
  account.gid = getegid();
  account.root = account.uid == 0;
  errno = 0;
  // The entry lies in storage that the next password lookup may overwrite, so its fields are taken
  // at once. A uid without an entry leaves name and home as Account starts them.
  if (const passwd* entry = getpwuid(account.uid); entry != nullptr) {
    account.name = entry->pw_name != nullptr ? entry->pw_name : "";
    account.home = entry->pw_dir != nullptr ? entry->pw_dir : "";
  }
  return account;
}

// Only absolute values count: with XDG_CONFIG_HOME set to "conf" and HOME to "/home/a", the result
// is "/home/a/.config/" and the name. Empty when neither variable serves.
std::string user_settings_folder(const std::string& name) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/" + name;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/" + name;
  return "";
}

std::string system_settings_folder(const std::string& name) { return "/etc/" + name; }

std::string native_host_path(const std::string& rooted) { return rooted; }
std::string rooted_host_path(const std::string& native) { return native; }

std::string instance_file_name(const std::string& instance) { return instance; }
std::string instance_of_file_name(const std::string& file_name) { return file_name; }

bool host_path_reads_as_dos_path() { return true; }

// A backslash is an ordinary character in a POSIX name, so only '/' separates. npos when there is
// none.
size_t last_separator(const std::string& path) { return path.rfind('/'); }

std::string account_home(const std::string& name) {
  const passwd* entry = getpwnam(name.c_str());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

int set_environment(const char* name, const char* value, bool keep) {
  // setenv's last argument means overwrite, the reverse of keep. A variable that is kept counts as
  // success.
  return setenv(name, value, keep ? 0 : 1) == 0 ? 0 : errno;
}

// The folder is reached by the walk that every path takes (links on the
// way only by the rule for folders others may write), and the checks and
// the read are made on the descriptors it holds.
std::string read_private_file(const std::string& path, size_t max_bytes, std::string* text) {
  // The folder's text serves the messages only: "a.cfg" gives ".", "/a.cfg" gives "/".
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  detail::WalkEnd end;
  if (const int error = detail::walk_host_path(path.c_str(), false, end); error != 0) {
    return folder + ": " + error_text(error);
  }
  const int dir = end.folder.fd;
  struct stat info;
  std::string problem;
  // The folder is judged as well as the file, since whoever may write the folder can put another
  // file in the place of a well-kept one.
  if (fstat(dir, &info) != 0) {
    problem = folder + ": " + error_text(errno);
  } else {
    problem = ownership_problem(info, "the folder " + folder);
  }
  if (!problem.empty()) {
    detail::walk_release(end);
    return problem;
  }
  // O_NOFOLLOW turns a link in the last place into ELOOP, named below. O_NONBLOCK keeps the open
  // of a FIFO from waiting for a writer, as the file's type is checked only afterwards.
  const int fd = openat(dir, end.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Saved before walk_release, whose own calls may change errno.
  const int open_error = errno;
  detail::walk_release(end);
  if (fd < 0) {
    if (open_error == ELOOP) return path + ": a symbolic link (the file itself must be named)";
    return path + ": " + error_text(open_error);
  }
  if (fstat(fd, &info) != 0) {
    problem = path + ": " + error_text(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = path + ": not a regular file";
  } else if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    problem = path + ": larger than " + std::to_string(max_bytes / 1024) + " KiB";
  } else {
    problem = ownership_problem(info, path);
  }
  // Emptied even when a check has failed, so a refused file leaves no old text behind; the returns
  // further up leave text as it was.
  text->clear();
  char buffer[4096];
  while (problem.empty()) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = path + ": " + error_text(errno);
    if (n <= 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // The file may grow after fstat, so the limit is tested again on each piece; text never holds
    // more than max_bytes plus one buffer.
    if (text->size() > max_bytes) problem = path + ": larger than it was a moment ago";
  }
  close(fd);
  return problem;
}

// Runs the program to its end with output and errors in one stream. The result is nonzero only
// when the run itself fails; a child that exits with 3 still gives 0 here, with 3 in run->status.
int run_child(const std::string& path, const std::vector<std::string>& argv, bool search_path,
              size_t max_output, ChildRun* run) {
  int pipe_ends[2];
  // Both ends close by themselves in the child; the copies that dup2 makes as 1 and 2 do not carry
  // the flag and stay open.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // These calls return the error number itself rather than setting errno.
  const int error = search_path
                        ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(), environ)
                        : posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the launcher held this end open, the read loop below would never see the end of the
  // output.
  close(pipe_ends[1]);
  if (error != 0) {
    close(pipe_ends[0]);
    return error;
  }
  run->output.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read but dropped, so the child does not block on a full pipe.
    // With a limit of 5000, a first read of 4096 leaves room for 904 bytes, then for none.
    const size_t room = max_output > run->output.size() ? max_output - run->output.size() : 0;
    run->output.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  // An exit with 3 gives status 3 and signal 0; death by signal 9 gives status -1 and signal 9.
  run->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return 0;
}

bool is_executable(const std::string& path) {
  struct stat info;
  // The test for a regular file is needed because X_OK also succeeds on a folder that may be
  // searched.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

FileIdentity file_identity(const std::string& path) {
  FileIdentity id;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return id;
  id.exists = true;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  id.size = static_cast<uint64_t>(info.st_size);
  id.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // The change time moves with the mode and owner too, and a program that sets the modification
  // time back does not set this one back.
  id.changed_ns = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return id;
}

// Made and removed relative to the folder the walk holds, never through a
// link, as the run makes its new files there.
int probe_new_file_beside(const std::string& host_path) {
  detail::WalkEnd end;
  if (const int error = detail::walk_host_path(host_path.c_str(), false, end); error != 0) {
    return error;
  }
  const std::string name = std::string(".") + end.name + ".tobrax-check-";
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Starting at EEXIST lets the loop begin; only a name already taken leads to another try, and
  // after 100 of those EEXIST is the answer.
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string temp = name;
    uint64_t bits = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(random());
    // Each step takes one base-36 digit, lowest first: bits of 38 would give 'c', then 'b', then
    // four times 'a'.
    for (int i = 0; i < 6; ++i, bits /= 36) temp += kLetters[bits % 36];
    const int fd = openat(end.folder.fd, temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno;
      continue;
    }
    close(fd);
    // A folder that lets a file be made but not removed fails the probe as well.
    error = unlinkat(end.folder.fd, temp.c_str(), 0) == 0 ? 0 : errno;
  }
  detail::walk_release(end);
  return error;
}

std::string lock_holder(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return "";
  char wanted[64];
  // Spelled as /proc/locks spells a file: device 8:1 with inode 5678 gives "08:01:5678", the
  // device in hex and the inode in decimal.
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    std::istringstream fields(line);
    std::string number, kind, advisory, access, pid, file;
    if (!(fields >> number >> kind)) continue;
    // The arrow stands where the kind would, so the kind is read again to keep the later fields in
    // step.
    if (kind == "->") fields >> kind;  // a waiter's line
    if (!(fields >> advisory >> access >> pid >> file)) continue;
    if (kind != "FLOCK" || file != wanted) continue;
    std::string command;
    std::ifstream comm("/proc/" + pid + "/comm");
    // If the process has ended or its name cannot be read, command stays empty and the number
    // alone is given.
    std::getline(comm, command);
    return "process " + pid + (command.empty() ? "" : " (" + command + ")");
  }
  return "";
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace host
