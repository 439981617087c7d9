/*
 * Lays out the folders, configuration and bulletin files that reader runs use, and collects what a
 * run leaves behind. The constructor does the shared work once. For a run, prepare must come
 * before the program starts and finished after it has ended, while args and given only compute
 * values. Readers share DATA but have their own NODE and BLT folders, so they can run side by side
 * as long as no two use the same number.
 */
#include "tests/live/live_bbs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/faults/expected_output.h"
#include "tests/support/lock_file_name.h"
#include "tests/support/scratch_dir.h"
#include "tests/live/population.h"
#include "tests/support/file_bytes.h"

namespace live {

namespace fs = std::filesystem;

namespace {

// Used both for the file that prepare writes and for the texts in given, which must agree or a
// correct run would be judged wrong.
constexpr int kOldEntries = 10;

using test_support::write_bytes;

// Leaves bytes as it was when the file cannot be read, so callers must go by the result.
bool read_bytes(const std::string& path, std::string& bytes) {
  std::optional<std::string> read = test_support::try_read_bytes(path);
  if (read) bytes = std::move(*read);
  return read.has_value();
}

std::string node_dir(int reader) { return "NODE" + std::to_string(reader); }
std::string bulletin_dir(int reader) { return "BLT" + std::to_string(reader); }

}  // namespace

LiveBbs::LiveBbs(int readers) : BbsOnDisk({.prefix = "tobrax-live", .in_memory = true}) {
  make_folder("DATA");
  tools::LockSetOptions lock;
  lock.mode = 0x03;  // as TOBRAXM opens it, so no run writes its header
  lock_set("DATA", lock);
  for (int r = 0; r < readers; ++r) {
    make_folder(node_dir(r));
    make_folder(bulletin_dir(r));
  }
}

void LiveBbs::prepare(int reader, const tools::User& caller) const {
  node_configs(node_dir(reader), "USERS", "C:\\DATA", caller_name(caller));
  const std::string blt = host(bulletin_dir(reader));
  write_bytes(blt + "/B", expect::old_plain(kOldEntries));
  write_bytes(blt + "/BG", expect::old_twin());
}

std::vector<std::string> LiveBbs::args(int reader) const {
  return {"C:\\" + node_dir(reader), "C:\\" + bulletin_dir(reader) + "\\B"};
}

// The reader number is unnamed because what a run should produce depends only on the letter and
// the caller.
expect::Given LiveBbs::given(int, char letter, const tools::User& caller) const {
  expect::Given g;
  g.letter = letter;
  g.caller = caller_name(caller);
  g.own_from = caller.from;
  g.own_calls = caller.calls;
  g.old_plain = expect::old_plain(kOldEntries);
  g.old_twin = expect::old_twin();
  g.old_kept = expect::old_kept(kOldEntries);
  g.listing = {"B", "BG"};
  return g;
}

expect::Finished LiveBbs::finished(int reader, const Spawned::Ended& ended) const {
  expect::Finished f;
  f.exited = ended.exited;
  f.status = ended.status;
  f.out = ended.out;
  const std::string blt = host(bulletin_dir(reader));
  f.plain_exists = read_bytes(blt + "/B", f.plain);
  f.twin_exists = read_bytes(blt + "/BG", f.twin);
  f.listing = listing(bulletin_dir(reader));
  return f;
}

}  // namespace live
