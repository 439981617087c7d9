// The real system calls by which the host layer writes a new file and puts
// it in place, seen on their way to the C library: the test program is
// linked with --wrap for pwrite, fsync, linkat and renameat, so every such call
// the host layer makes passes through here first. While a log is open it records the
// calls and can make them fail as a file system does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host_test {

struct SystemCall {
  std::string name;  // "pwrite", "fsync", "link" or "rename"
  uint64_t file;     // the inode written, flushed, linked or renamed (0: unknown)
  std::string from;  // link and rename: the old path
  std::string to;    // link and rename: the new path
};

// One log at a time; closing it lets every call through untouched again.
class SystemCallLog {
 public:
  SystemCallLog();
  ~SystemCallLog();
  SystemCallLog(const SystemCallLog&) = delete;
  SystemCallLog& operator=(const SystemCallLog&) = delete;

  // Every link fails with EPERM, as on a file system without hard links.
  void refuse_links();
  // The n-th rename from now (from 1) fails with error, not reaching the disk.
  void fail_rename(long n, int error);

  const std::vector<SystemCall>& calls() const;
};

}  // namespace host_test
