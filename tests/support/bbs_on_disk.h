// A BBS laid out on disk for a test: a fresh scratch folder whose drive C
// (its folder C, or the scratch folder itself) holds node directories, a
// user file set and a lock file set made by the project's own builder, and
// bulletins. The layout options say where the folder goes and where drive C
// is in it; which node, data and bulletin folders a test wants are its own
// (BBS\NODE1, BBS\DATA and BBS\BLT10 for most). Removed with everything in it
// when the object goes. Every failure of the builder throws.
#pragma once

#include <string>
#include <vector>

#include "tools/userset_builder.h"

namespace test_support {

struct BbsLayout {
  const char* prefix = "tobrax-bbs";  // of the scratch folder's name
  bool in_memory = false;     // under /dev/shm when the host has it (suites that write much)
  bool drive_is_root = false;  // drive C is the scratch folder itself, not its folder C
};

class BbsOnDisk {
 public:
  explicit BbsOnDisk(const BbsLayout& layout = {});
  ~BbsOnDisk();
  BbsOnDisk(const BbsOnDisk&) = delete;
  BbsOnDisk& operator=(const BbsOnDisk&) = delete;

  const std::string& root() const { return root_; }
  const std::string& drive_c() const { return drive_c_; }
  // Host path of a name below drive C, with backslashes ("BBS\DATA\X") or
  // slashes.
  std::string host(const std::string& name) const;

  // Makes a folder below drive C and the folders above it.
  void make_folder(const std::string& name) const;
  // QORBBS.CNF and QORMENU.CNF in node_dir, naming the user file, the data
  // directory (a DOS path) and the node's last caller.
  void node_configs(const std::string& node_dir, const std::string& user_file_name,
                    const std::string& data_directory, const std::string& caller) const;
  // base.DAT and base.IDX (base below drive C, without extension).
  void user_set(const std::string& base, const std::vector<tools::User>& users,
                const tools::UsersetOptions& options = {}) const;
  // DUMMYLOK.DAT in data_dir.
  void lock_set(const std::string& data_dir, const tools::LockSetOptions& options = {}) const;
  // Names in a folder below drive C, sorted, without the bulletin lock
  // files.
  std::vector<std::string> listing(const std::string& folder) const;

 private:
  std::string root_;
  std::string drive_c_;
};

}  // namespace test_support
