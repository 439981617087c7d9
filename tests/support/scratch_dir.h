// Scratch directories for tests: a fresh directory per use under TMPDIR
// (else /tmp), removed with everything in it when the object goes. When no
// directory can be made the constructor throws, which fails the test: a
// test never writes anywhere else.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// The directory scratch directories go in: TMPDIR when it names a
// directory, else /tmp. With in_memory, /dev/shm comes before /tmp (for
// suites that write much); TMPDIR still comes first.
std::string scratch_parent(bool in_memory = false);

// Makes a fresh, empty directory parent/prefix-XXXXXX and returns its path;
// throws std::runtime_error when it cannot.
std::string make_scratch_dir(const std::string& prefix,
                             const std::string& parent = scratch_parent());

// Removes a directory with everything in it, quietly; a top directory whose
// owner a test took the rights from gets them back first.
void remove_scratch_dir(const std::string& path);

// The DOS path of a file below drive letter ("a/b" style in, backslashes
// out): dos("BBS/X") is "T:\BBS\X".
std::string dos(std::string_view relative, char letter = 'T');

}  // namespace test_support

// A fresh scratch directory for one test, removed with everything in it
// when the object goes. Given a drive letter, the directory is that drive
// (TOBRAX_DRIVE_<letter>) for as long as the object lives.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "tobrax",
                      const std::string& parent = test_support::scratch_parent());
  ScratchDir(const std::string& prefix, char drive_letter);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Host path of a file below the directory ("a/b" style).
  std::string file(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  std::string host(std::string_view relative) const { return file(relative); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  char drive_letter_ = 0;
};
