/*
 * Makes the lookup seeds by building real user file sets and packing each with a key and the
 * result the lookup must give. retrieve_seeds takes three steps: every layout with a present, a
 * missing and a deleted user's key, then hand-made damage to one compressed set, then the
 * damaged-files table. Each set is built on disk under the given directory, but a seed carries its
 * own copy of the bytes. A set that cannot be built throws and ends the whole run.
 */
#include "tests/fuzz/seed_corpus.h"

#include <set>
#include <stdexcept>

#include "isam/error_codes.h"
#include "isam/fatal_codes.h"
#include "tests/damage/damage_cases.h"
#include "tests/damage/user_set_image.h"

namespace fuzz {

namespace {

using tools::SplitState;

// The name serves as the set's file name in the build directory and as the start of its seeds'
// names, so it must be unique and fit for a file name.
struct Layout {
  const char* name;
  uint16_t node_size;
  uint8_t compression;
  bool backward;
  int entries_per_node;
  SplitState split;
};

// In the names, c is the compression value in decimal, n the node size and e the entries per node;
// c12 is 0x0C, the bits of 0x04 and 0x08 together. add_compressed_damage takes its layout by
// position, so a row added above c12-n256-e3 shifts it.
constexpr Layout kLayouts[] = {
    {"c0-n1024", 1024, 0x00, false, 0, SplitState::none},
    {"c4-n1024", 1024, 0x04, false, 0, SplitState::none},
    {"c8-n1024", 1024, 0x08, false, 0, SplitState::none},
    {"c12-n1024", 1024, 0x0C, false, 0, SplitState::none},
    {"c0-n256-e3", 256, 0x00, false, 3, SplitState::none},
    {"c4-n256-e3", 256, 0x04, false, 3, SplitState::none},
    {"c8-n256-e3", 256, 0x08, false, 3, SplitState::none},
    {"c12-n256-e3", 256, 0x0C, false, 3, SplitState::none},
    {"c0-n128", 128, 0x00, false, 0, SplitState::none},
    {"c12-n128", 128, 0x0C, false, 0, SplitState::none},
    {"back-n1024", 1024, 0x00, true, 0, SplitState::none},
    {"back-n256-e3", 256, 0x00, true, 3, SplitState::none},
    {"leafsplit-c0", 256, 0x00, false, 3, SplitState::leaf_split},
    {"leafsplit-back", 256, 0x00, true, 3, SplitState::leaf_split},
    {"branchsplit-c12", 256, 0x0C, false, 3, SplitState::branch_split},
};

constexpr uint32_t kUsers = 24;
constexpr uint32_t kDeletedEvery = 5;  // users 5, 10, ... are deleted
// Users are numbered from 0 here: number 7 is the eighth and stays, while number 4 is the fifth
// and so the first deleted one.
constexpr uint32_t kFoundUser = 7;
constexpr uint32_t kDeletedUser = 4;
constexpr uint32_t kStranger = 1000;  // not in any set

Bytes user_key(const tools::User& u) { return tools::user_name_key(u.first, u.last); }

// The record the set's user_index names for key, or empty.
Bytes record_for(const damage::UserSetImage& set, const Bytes& key) {
  // Looks in the builder's report instead of decoding the index bytes, so the answer does not
  // depend on compression or on damage done to set.idx afterwards.
  for (const tools::PlacedNode& n : set.report.indexes[tools::kUserIndex].nodes) {
    // Only a leaf entry's pointer is taken as the record's byte offset in the data file.
    if (!n.node.leaf) continue;
    for (const tools::NodeEntry& e : n.node.entries) {
      if (e.key != key) continue;
      const auto at = set.dat.begin() + e.pointer;
      return Bytes(at, at + tools::kUserRecordLength);
    }
  }
  return {};
}

// The code matters for failed and fatal only, the record for found only.
Seed seed(std::string name, const Bytes& key, const damage::UserSetImage& set, Expectation e,
          int16_t code = 0) {
  Seed s{std::move(name), pack_set_input(key, set.dat, set.idx), e, code, {}};
  if (e == Expectation::found) s.record = record_for(set, key);
  return s;
}

// Every layout holds the same 24 users, so the same keys serve them all. An empty string from
// build_image means success; otherwise the exception names the layout.
damage::UserSetImage build(const std::string& directory, const Layout& l) {
  tools::UsersetOptions o;
  o.node_size = l.node_size;
  o.compression = l.compression;
  o.backward_keys = l.backward;
  o.entries_per_node = l.entries_per_node;
  o.split = l.split;
  tools::SyntheticOptions synth;
  synth.deleted_every = kDeletedEvery;
  std::vector<tools::User> users;
  for (uint32_t k = 0; k < kUsers; ++k) users.push_back(tools::synthetic_user(k, synth));
  damage::UserSetImage set;
  if (std::string e = damage::build_image(directory + "/" + l.name, users, o, set); !e.empty()) {
    throw std::runtime_error(std::string(l.name) + ": " + e);
  }
  return set;
}

void add_layout(std::vector<Seed>& seeds, const std::string& directory, const Layout& l) {
  const damage::UserSetImage set = build(directory, l);
  const std::string name = l.name;
  // Must yield the same users as the options in build, or the found and deleted keys would not be
  // in the set.
  const tools::SyntheticOptions synth{1, kDeletedEvery};
  seeds.push_back(seed(name + "-found", user_key(tools::synthetic_user(kFoundUser, synth)), set,
                       Expectation::found));
  seeds.push_back(seed(name + "-missing", user_key(tools::synthetic_user(kStranger)), set,
                       Expectation::failed, error::not_found));
  seeds.push_back(seed(name + "-deleted", user_key(tools::synthetic_user(kDeletedUser, synth)), set,
                       Expectation::deleted));
  // A split leaves a key reached only by moving right; its user may be one of
  // the deleted ones.
  const Bytes& moved = set.report.indexes[tools::kUserIndex].moved_key;
  // An empty moved_key means the set has no such key, and the layout gets no fourth seed.
  if (!moved.empty()) {
    // The record's first byte tells whether the user is deleted. at() throws if the key has no
    // leaf entry and the record came back empty, where plain indexing would read past the end.
    const bool deleted = record_for(set, moved).at(0) == tools::kDeletedMark;
    seeds.push_back(seed(name + "-moved-right", moved, set,
                         deleted ? Expectation::deleted : Expectation::found));
  }
}

// Damage inside compressed nodes, which the table (uncompressed) leaves out.
// Entries of a compressed node are decoded one after another, so a scan
// stops at the key it looks for whatever the entry count claims.
void add_compressed_damage(std::vector<Seed>& seeds, const std::string& directory) {
  const damage::UserSetImage set = build(directory, kLayouts[7]);  // c12-n256-e3
  const Bytes key = user_key(tools::synthetic_user(kFoundUser, {1, kDeletedEvery}));
  // As long as a real key but all 0xFF, so that the scan does not stop early at a matching entry.
  const Bytes beyond(key.size(), 0xFF);
  const std::vector<damage::Step> path = damage::search_path(set, tools::kUserIndex, key);
  // With fewer than two steps root and leaf would be the same node, and the cases below could not
  // damage one without the other.
  if (path.size() < 2) throw std::runtime_error("c12-n256-e3: no path to the found user");
  const uint32_t root = path.front().node;
  const uint32_t leaf = path.back().node;
  // Node positions are byte offsets into the index file. An entry starts right behind the node
  // header with its 4-byte pointer, and the two count bytes follow.
  const size_t first_counts = leaf + tools::kNodeHeaderSize + 4;  // behind the pointer
  // Each case edits a fresh copy of the set, so damage does not add up. Only the index changes;
  // the data file and the report stay as built, and seed can still find the expected record.
  auto add = [&](const char* name, const Bytes& k, Expectation e, int16_t code, auto edit) {
    damage::UserSetImage damaged = set;
    edit(damaged.idx);
    seeds.push_back(seed(std::string("c12-damaged-") + name, k, damaged, e, code));
  };
  // The entry count is the word at offset 8 of a node; here it claims 65535 entries in a node of
  // 256 bytes.
  auto root_count = [&](Bytes& idx) { damage::put_u16(idx, root + 8, 0xFFFF); };
  auto leaf_count = [&](Bytes& idx) { damage::put_u16(idx, leaf + 8, 0xFFFF); };
  add("root-count", key, Expectation::found, 0, root_count);
  add("root-count-beyond", beyond, Expectation::any, 0, root_count);
  add("leaf-count", key, Expectation::found, 0, leaf_count);
  // Both count bytes become 255, and the search must end in this fatal stop.
  add("entry-counts", key, Expectation::fatal, fatal::entry_counts_too_long,
      [&](Bytes& idx) { damage::fill(idx, first_counts, 2, 0xFF); });
  // The file now ends 100 bytes into the 256-byte leaf, so reading that node comes up 156 bytes
  // short.
  add("cut-in-leaf", key, Expectation::failed, error::short_read,
      [&](Bytes& idx) { damage::cut(idx, leaf + 100); });
}

void add_damage_table(std::vector<Seed>& seeds, const std::string& directory) {
  damage::Pristine p;
  if (std::string e = damage::build_pristine(directory, p); !e.empty()) {
    throw std::runtime_error("damage table: " + e);
  }
  int n = 0;
  std::set<Bytes> inputs;  // damage to the lock set leaves the user set as it was
  for (const damage::DamageCase& c : damage::damage_table(p)) {
    Bytes input = pack_set_input(p.caller_key, c.files.dat, c.files.idx);
    // Skips an input already made. The counter moves only after this test, so the numbers in the
    // names run without gaps.
    if (!inputs.insert(input).second) continue;
    std::string name = "table-" + std::to_string(++n) + "-";
    // The name becomes a file name, so spaces and apostrophes turn into dashes; the number in
    // front keeps two names apart that end up alike.
    for (char ch : c.name) name += (ch == ' ' || ch == '\'') ? '-' : ch;
    seeds.push_back({name, std::move(input), Expectation::any, 0, {}});
  }
}

}  // namespace

// Gives at least three seeds for each of the 15 layouts, then five compressed damage cases, then
// the table's distinct inputs.
std::vector<Seed> retrieve_seeds(const std::string& directory) {
  std::vector<Seed> seeds;
  for (const Layout& l : kLayouts) add_layout(seeds, directory, l);
  add_compressed_damage(seeds, directory);
  add_damage_table(seeds, directory);
  return seeds;
}

}  // namespace fuzz
