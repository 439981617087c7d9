// A fresh directory under the temporary directory for one test's files, removed with everything
// in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/os_env.h"

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "tobrax") {
    std::string name =
        (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (test_support::make_unique_dir(name)) path_ = name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
