// A fresh scratch directory for one test (see tests/support/scratch_dir.h),
// mapped as drive T: and removed afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host_test {

class ScratchDir {
 public:
  ScratchDir();   // creates the directory and sets TOBRAX_DRIVE_T to it
  ~ScratchDir();  // removes it with everything in it
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Host path of a file below the directory ("a/b" style).
  std::string host(std::string_view relative) const;

 private:
  std::string path_;
};

// The DOS path of a file below drive T:, with backslashes.
std::string dos(std::string_view relative);

void write_bytes(const std::string& path, std::string_view bytes);
std::string read_bytes(const std::string& path);
void make_dir(const std::string& path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> names_in(const std::string& directory);

}  // namespace host_test
