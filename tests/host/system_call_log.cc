#include "tests/host/system_call_log.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

extern "C" {
// pwrite is linked as TOBRAX_PWRITE_SYMBOL: pwrite64 where a 32-bit build
// has 64-bit file offsets.
ssize_t real_pwrite(int fd, const void* bytes, size_t length, off_t at)
    __asm__("__real_" TOBRAX_PWRITE_SYMBOL);
ssize_t wrap_pwrite(int fd, const void* bytes, size_t length, off_t at)
    __asm__("__wrap_" TOBRAX_PWRITE_SYMBOL);
int __real_fsync(int fd);
int __real_link(const char* from, const char* to);
int __real_rename(const char* from, const char* to);
int __wrap_fsync(int fd);
int __wrap_link(const char* from, const char* to);
int __wrap_rename(const char* from, const char* to);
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

uint64_t inode_of_path(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

uint64_t inode_of_fd(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

}  // namespace

SystemCallLog::SystemCallLog() {
  state() = LogState();
  state().open = true;
}

SystemCallLog::~SystemCallLog() { state() = LogState(); }

void SystemCallLog::refuse_links() { state().refuse_links = true; }

void SystemCallLog::fail_rename(long n, int error) {
  state().renames_to_failure = n;
  state().rename_error = error;
}

const std::vector<SystemCall>& SystemCallLog::calls() const { return state().calls; }

}  // namespace host_test

using host_test::state;

ssize_t wrap_pwrite(int fd, const void* bytes, size_t length, off_t at) {
  if (state().open) state().calls.push_back({"pwrite", host_test::inode_of_fd(fd), "", ""});
  return real_pwrite(fd, bytes, length, at);
}

int __wrap_fsync(int fd) {
  if (state().open) state().calls.push_back({"fsync", host_test::inode_of_fd(fd), "", ""});
  return __real_fsync(fd);
}

int __wrap_link(const char* from, const char* to) {
  if (!state().open) return __real_link(from, to);
  state().calls.push_back({"link", host_test::inode_of_path(from), from, to});
  if (state().refuse_links) {
    errno = EPERM;
    return -1;
  }
  return __real_link(from, to);
}

int __wrap_rename(const char* from, const char* to) {
  if (!state().open) return __real_rename(from, to);
  state().calls.push_back({"rename", host_test::inode_of_path(from), from, to});
  if (state().renames_to_failure > 0 && --state().renames_to_failure == 0) {
    errno = state().rename_error;
    return -1;
  }
  return __real_rename(from, to);
}
