/*
 * Writes a whole BBS under a scratch directory from bytes and bulletin texts its caller supplies,
 * and reads the files back after a program has run. Each round calls lay_down first, then read_set
 * and read_text to fetch what the program left, so that the test can compare it with what went in.
 */
#include "tests/damage/bbs_site.h"

#include <filesystem>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace damage {

namespace fs = std::filesystem;

BbsSite::BbsSite()
    : BbsOnDisk({.prefix = "tobrax-damage", .in_memory = true, .drive_is_root = true}) {}

void BbsSite::lay_down(const BbsFiles& files, const std::string& caller,
                       const std::string& old_plain, const std::string& old_twin) const {
  // remove_all accepts a folder that does not exist, so the first call works too.
  fs::remove_all(host("BBS"));
  make_folder("BBS/DATA");
  make_folder("BBS/NODE1");
  test_support::write_bytes(host("BBS/DATA/USERS.DAT"), files.dat);
  test_support::write_bytes(host("BBS/DATA/USERS.IDX"), files.idx);
  test_support::write_bytes(host("BBS/DATA/DUMMYLOK.DAT"), files.lock);
  node_configs("BBS\\NODE1", "USERS", "C:\\BBS\\DATA", caller);
  test_support::write_bytes(host("BBS/BLT10"), old_plain);
  test_support::write_bytes(host("BBS/BLT10G"), old_twin);
}

BbsFiles BbsSite::read_set() const {
  return {read_whole(host("BBS/DATA/USERS.DAT")), read_whole(host("BBS/DATA/USERS.IDX")),
          read_whole(host("BBS/DATA/DUMMYLOK.DAT"))};
}

std::string BbsSite::read_text(const std::string& relative) const {
  const Bytes bytes = read_whole(host(relative));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace damage
