// Scratch directories for tests: a fresh directory per use under TMPDIR
// (else /tmp), removed with everything in it when the object goes. When no
// directory can be made the constructor throws, which fails the test: a
// test never writes anywhere else.
#pragma once

#include <string>

namespace test_support {

// The directory scratch directories go in: TMPDIR when it names a
// directory, else /tmp. With in_memory, /dev/shm comes before /tmp (for
// suites that write much); TMPDIR still comes first.
std::string scratch_parent(bool in_memory = false);

// Makes a fresh, empty directory parent/prefix-XXXXXX and returns its path;
// throws std::runtime_error when it cannot.
std::string make_scratch_dir(const std::string& prefix,
                             const std::string& parent = scratch_parent());

// Removes a directory with everything in it, quietly.
void remove_scratch_dir(const std::string& path);

}  // namespace test_support

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "tobrax",
                      const std::string& parent = test_support::scratch_parent())
      : path_(test_support::make_scratch_dir(prefix, parent)) {}
  ~ScratchDir() { test_support::remove_scratch_dir(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
