#include "tests/damage/bbs_site.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "tests/support/lock_file_name.h"
#include "tests/support/scratch_dir.h"

namespace damage {

namespace fs = std::filesystem;

namespace {

void write_or_throw(const std::string& path, std::span<const uint8_t> bytes) {
  if (std::string e = tools::write_file(path, bytes); !e.empty()) throw std::runtime_error(e);
}

std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

BbsSite::BbsSite()
    : root_(test_support::make_scratch_dir("tobrax-damage", test_support::scratch_parent(true))) {}

BbsSite::~BbsSite() { test_support::remove_scratch_dir(root_); }

void BbsSite::lay_down(const BbsFiles& files, const std::string& caller,
                       const std::string& old_plain, const std::string& old_twin) const {
  fs::remove_all(host("BBS"));
  fs::create_directories(host("BBS/DATA"));
  fs::create_directories(host("BBS/NODE1"));
  write_or_throw(host("BBS/DATA/USERS.DAT"), files.dat);
  write_or_throw(host("BBS/DATA/USERS.IDX"), files.idx);
  write_or_throw(host("BBS/DATA/DUMMYLOK.DAT"), files.lock);
  if (std::string e =
          tools::write_node_configs(host("BBS/NODE1"), "USERS", "C:\\BBS\\DATA", caller);
      !e.empty()) {
    throw std::runtime_error(e);
  }
  write_or_throw(host("BBS/BLT10"), bytes_of(old_plain));
  write_or_throw(host("BBS/BLT10G"), bytes_of(old_twin));
}

BbsFiles BbsSite::read_set() const {
  return {read_whole(host("BBS/DATA/USERS.DAT")), read_whole(host("BBS/DATA/USERS.IDX")),
          read_whole(host("BBS/DATA/DUMMYLOK.DAT"))};
}

std::string BbsSite::read_text(const std::string& relative) const {
  const Bytes bytes = read_whole(host(relative));
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> BbsSite::bbs_entries() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(host("BBS"))) {
    const std::string name = e.path().filename().string();
    if (!expected::is_lock_file(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace damage
