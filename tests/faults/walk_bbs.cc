/*
 * Builds the BBS once, then keeps the bytes of each regular file in pristine_, which is the
 * reference for everything afterwards: restore() writes it back, given() takes the old pair from
 * it and isam_files_problem() compares the files with it. For each run the order is restore(), the
 * run, then finished() and isam_files_problem(), before another restore() wipes the traces.
 */
#include "tests/faults/walk_bbs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/faults/expected_output.h"
#include "tests/support/lock_file_name.h"
#include "tests/support/scratch_dir.h"
#include "tools/userset_builder.h"
#include "tests/support/file_bytes.h"

namespace faults {

namespace fs = std::filesystem;

namespace {

// Must agree with the first and last name in walk_users(), or the program would look for a user
// who is not in the file.
const char* const kCaller = "JOHN SMITH";
const char* const kCallerFrom = "Springfield, IL";
constexpr long kCallerCalls = 4242;
// One more than a new pair keeps, so a normal run has to drop a line.
constexpr int kOldEntries = 10;
constexpr int kOtherUsers = 23;
constexpr int kEntriesPerNode = 3;  // 24 keys make a tree of three levels

// Relative to drive C with forward slashes, the same form as the keys of pristine_; at() would
// throw on any other spelling.
const char* const kPlain = "BLT/BLT10";
const char* const kTwin = "BLT/BLT10G";
// The ISAM files and how many headers each begins with.
const struct {
  const char* path;
  int headers;
} kIsamFiles[] = {
    {"BBS/DATA/DUMMYLOK.DAT", 1},
    {"BBS/DATA/USERS.DAT", 1},
    {"BBS/DATA/USERS.IDX", tools::kUserIndexCount},
};
// Offset of the two-byte mode word within a header.
constexpr size_t kModeOffset = 8;

std::string read_bytes(const std::string& path) {
  return test_support::read_bytes_or<std::string>(path, "");
}

using test_support::write_bytes;

std::vector<tools::User> walk_users() {
  std::vector<tools::User> users;
  for (uint32_t k = 0; k < kOtherUsers; ++k) users.push_back(tools::synthetic_user(k));
  tools::User caller;
  caller.first = "JOHN";
  caller.last = "SMITH";
  caller.handle = "JSMITH";
  caller.level = 10;
  caller.calls = kCallerCalls;
  caller.from = kCallerFrom;
  // 23 / 2 is 11, so eleven users come before the caller and twelve after.
  users.insert(users.begin() + kOtherUsers / 2, caller);  // a record mid-file
  return users;
}

}  // namespace

WalkBbs::WalkBbs(char letter)
    : BbsOnDisk({.prefix = "tobrax-faults", .in_memory = true}), letter_(letter) {
  make_folder("BBS/NODE1");
  make_folder("BBS/DATA");
  make_folder("BLT");
  tools::UsersetOptions options;
  options.entries_per_node = kEntriesPerNode;
  user_set("BBS/DATA/USERS", walk_users(), options);
  lock_set("BBS/DATA");
  node_configs("BBS/NODE1", "USERS", "C:\\BBS\\DATA", kCaller);
  write_bytes(host(kPlain), expect::old_plain(kOldEntries));
  write_bytes(host(kTwin), expect::old_twin());
  // The snapshot comes last because a file created after it would count as a stray and be removed
  // by restore().
  for (const auto& entry : fs::recursive_directory_iterator(drive_c())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), drive_c()).generic_string();
    pristine_[relative] = read_bytes(entry.path().string());
  }
}

void WalkBbs::restore() const {
  // Strays are collected first and removed afterwards, so the directory tree does not change under
  // the iterator.
  std::vector<fs::path> strays;
  for (const auto& entry : fs::recursive_directory_iterator(drive_c())) {
    if (entry.is_directory()) continue;
    const std::string relative = fs::relative(entry.path(), drive_c()).generic_string();
    if (pristine_.count(relative) == 0) strays.push_back(entry.path());
  }
  for (const fs::path& stray : strays) fs::remove(stray);
  // Files that a run deleted or renamed away are created again here as well.
  for (const auto& [relative, bytes] : pristine_) write_bytes(host(relative), bytes);
}

std::vector<std::string> WalkBbs::args() const {
  return {"C:\\BBS\\NODE1", "C:\\BLT\\BLT10"};
}

// The dates are left empty: the tests add today's date before and after the run, so that one
// crossing midnight still fits.
expect::Given WalkBbs::given() const {
  expect::Given g;
  g.letter = letter_;
  g.caller = kCaller;
  g.own_from = kCallerFrom;
  g.own_calls = kCallerCalls;
  g.old_plain = pristine_.at(kPlain);
  g.old_twin = pristine_.at(kTwin);
  g.old_kept = expect::old_kept(kOldEntries);
  g.listing = {"BLT10", "BLT10G"};
  return g;
}

expect::Finished WalkBbs::finished(const ChildRun& run) const {
  expect::Finished f;
  f.exited = run.exited;
  f.status = run.status;
  f.out = run.out;
  f.plain_exists = fs::is_regular_file(host(kPlain));
  f.twin_exists = fs::is_regular_file(host(kTwin));
  f.plain = read_bytes(host(kPlain));
  f.twin = read_bytes(host(kTwin));
  f.listing = listing("BLT");
  return f;
}

std::string WalkBbs::isam_files_problem(uint16_t new_mode) const {
  // Low byte first: mode 0x32 becomes the bytes 0x32, 0x00.
  const char mode_bytes[2] = {static_cast<char>(new_mode & 0xFF),
                              static_cast<char>(new_mode >> 8)};
  for (const auto& file : kIsamFiles) {
    const std::string& before = pristine_.at(file.path);
    const std::string now = read_bytes(host(file.path));
    if (now.size() != before.size()) return std::string(file.path) + " changed size";
    for (size_t at = 0; at < now.size(); ++at) {
      // An unchanged byte is accepted even in a mode word, since a run may fail before it records
      // the mode.
      if (now[at] == before[at]) continue;
      // For example, at = kHeaderSize + 8 is the mode word of header 1: beyond the single header
      // of USERS.DAT, so a change there is reported.
      const size_t header = at / tools::kHeaderSize;
      const size_t in_header = at % tools::kHeaderSize;
      const bool mode_byte = header < static_cast<size_t>(file.headers) &&
                             (in_header == kModeOffset || in_header == kModeOffset + 1);
      // The index into mode_bytes is valid only for a mode byte, so that test must come first.
      if (!mode_byte || now[at] != mode_bytes[in_header - kModeOffset]) {
        return std::string(file.path) + " changed at byte " + std::to_string(at);
      }
    }
  }
  return {};
}

}  // namespace faults
