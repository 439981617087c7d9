/*
 * Every wrapper consults one process-wide LogState: while it is closed, the call goes straight on
 * to its __real_ function. While it is open, the wrapper appends an entry first and then either
 * makes the real call or fails with a chosen errno, so failed calls are listed too. A
 * SystemCallLog holds nothing itself; its constructor and destructor open and clear the shared
 * state.
 */
#include "tests/host/system_call_log.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

extern "C" {
// pwrite is linked as TOBRAX_PWRITE_SYMBOL: pwrite64 where a 32-bit build
// has 64-bit file offsets.
ssize_t real_pwrite(int fd, const void* bytes, size_t length, off_t at)
    __asm__("__real_" TOBRAX_PWRITE_SYMBOL);
// The asm label sets the linker symbol by joining string literals, so "pwrite64" gives
// __wrap_pwrite64 while the code keeps one name.
ssize_t wrap_pwrite(int fd, const void* bytes, size_t length, off_t at)
    __asm__("__wrap_" TOBRAX_PWRITE_SYMBOL);
int __real_fsync(int fd);
int __real_linkat(int from_folder, const char* from, int to_folder, const char* to, int flags);
int __real_renameat(int from_folder, const char* from, int to_folder, const char* to);
int __wrap_fsync(int fd);
int __wrap_linkat(int from_folder, const char* from, int to_folder, const char* to, int flags);
int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to);
}

namespace host_test {
namespace {

struct LogState {
  bool open = false;
  bool refuse_links = false;
  long renames_to_failure = 0;  // 0: none fails
  int rename_error = 0;
  std::vector<SystemCall> calls;
};

LogState& state() {
  static LogState log;
  return log;
}

// Not following a symbolic link gives the inode of the name itself, which is what a rename moves.
uint64_t inode_at(int folder, const char* name) {
  struct stat info {};
  return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0
             ? static_cast<uint64_t>(info.st_ino)
             : 0;
}

// The host path of name in the folder open as folder, as the test names it.
std::string path_at(int folder, const char* name) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  // readlink adds no NUL, so the length comes from n. When the descriptor has no entry, as with
  // AT_FDCWD, the name is returned as given.
  if (n <= 0) return name;
  return std::string(path, static_cast<size_t>(n)) + "/" + name;
}

uint64_t inode_of_fd(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

}  // namespace

SystemCallLog::SystemCallLog() {
  // Starting afresh drops old entries and armed failures; it also clears open, so open is set
  // afterwards.
  state() = LogState();
  state().open = true;
}

SystemCallLog::~SystemCallLog() { state() = LogState(); }

void SystemCallLog::refuse_links() { state().refuse_links = true; }

void SystemCallLog::fail_rename(long n, int error) {
  state().renames_to_failure = n;
  state().rename_error = error;
}

// The reference is to the shared list, which grows with later calls and is emptied when the log
// closes.
const std::vector<SystemCall>& SystemCallLog::calls() const { return state().calls; }

}  // namespace host_test

using host_test::state;

ssize_t wrap_pwrite(int fd, const void* bytes, size_t length, off_t at) {
  // Recording comes before the real call, so the lookup cannot overwrite the errno the caller will
  // read.
  if (state().open) state().calls.push_back({"pwrite", host_test::inode_of_fd(fd), "", ""});
  return real_pwrite(fd, bytes, length, at);
}

int __wrap_fsync(int fd) {
  if (state().open) state().calls.push_back({"fsync", host_test::inode_of_fd(fd), "", ""});
  return __real_fsync(fd);
}

int __wrap_linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  if (!state().open) return __real_linkat(from_folder, from, to_folder, to, flags);
  state().calls.push_back({"link", host_test::inode_at(from_folder, from),
                           host_test::path_at(from_folder, from),
                           host_test::path_at(to_folder, to)});
  if (state().refuse_links) {
    errno = EPERM;
    return -1;
  }
  return __real_linkat(from_folder, from, to_folder, to, flags);
}

int __wrap_renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (!state().open) return __real_renameat(from_folder, from, to_folder, to);
  // The inode must be read now, while the old name still exists; it ties this entry to earlier
  // writes and flushes of the same file.
  state().calls.push_back({"rename", host_test::inode_at(from_folder, from),
                           host_test::path_at(from_folder, from),
                           host_test::path_at(to_folder, to)});
  // With 2 armed, the first rename leaves 1 and proceeds, the second reaches 0 and fails, and
  // later ones pass because 0 is not decremented.
  if (state().renames_to_failure > 0 && --state().renames_to_failure == 0) {
    errno = state().rename_error;
    return -1;
  }
  return __real_renameat(from_folder, from, to_folder, to);
}
