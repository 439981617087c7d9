/*
 * Lays out a scratch folder as a drive C and fills it through the project's builder functions. The
 * constructor makes root_ first and derives drive_c_ from it; the other methods turn names into
 * host paths with host, and the destructor removes the whole tree.
 */
#include "tests/support/bbs_on_disk.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "tests/support/lock_file_name.h"
#include "tests/support/scratch_dir.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

// The builders report by text: an empty string is success, and anything else is thrown with what
// in front.
void check(const std::string& what, const std::string& error) {
  if (!error.empty()) throw std::runtime_error(what + ": " + error);
}

}  // namespace

BbsOnDisk::BbsOnDisk(const BbsLayout& layout)
    : root_(make_scratch_dir(layout.prefix, scratch_parent(layout.in_memory))) {
  drive_c_ = layout.drive_is_root ? root_ : root_ + "/C";
  fs::create_directories(drive_c_);
}

BbsOnDisk::~BbsOnDisk() { remove_scratch_dir(root_); }

// With drive C at root/C, "BBS\DATA\X" becomes root/C/BBS/DATA/X.
std::string BbsOnDisk::host(const std::string& name) const {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return drive_c_ + "/" + path;
}

void BbsOnDisk::make_folder(const std::string& name) const { fs::create_directories(host(name)); }

void BbsOnDisk::node_configs(const std::string& node_dir, const std::string& user_file_name,
                             const std::string& data_directory, const std::string& caller) const {
  check("node configs",
        tools::write_node_configs(host(node_dir), user_file_name, data_directory, caller));
}

void BbsOnDisk::user_set(const std::string& base, const std::vector<tools::User>& users,
                         const tools::UsersetOptions& options) const {
  check("user set", tools::build_userset(host(base), users, options));
}

void BbsOnDisk::lock_set(const std::string& data_dir, const tools::LockSetOptions& options) const {
  check("lock set", tools::build_lock_set(host(data_dir), options));
}

std::vector<std::string> BbsOnDisk::listing(const std::string& folder) const {
  std::vector<std::string> names;
  // A directory iterator gives names in no fixed order, hence the sort below; it throws when the
  // folder does not exist.
  for (const fs::directory_entry& e : fs::directory_iterator(host(folder))) {
    const std::string name = e.path().filename().string();
    if (!expected::is_lock_file(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
