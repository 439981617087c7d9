/*
 * Builds a small sound user set, picks a caller inside it, and derives damaged copies, each paired
 * with the outcome either program must reach. build_pristine must succeed first: the add_
 * functions index the three-step path and the fourth leaf without checking them again.
 * damage_table passes one Table through those functions; they hand it a name, the expectations and
 * an edit, and it applies the edit to a fresh copy of the bytes. Node and record positions come
 * from the builder's report and the search path, so the cases follow the layout the builder chose.
 */
#include "tests/damage/damage_cases.h"

#include <algorithm>
#include <functional>

#include "isam/error_codes.h"
#include "isam/fatal_codes.h"

namespace damage {

namespace {

// Header fields (offsets in a 64-byte header).
constexpr int kMagicAt = 0;
constexpr int kNodeSizeAt = 2;
constexpr int kRecordLengthAt = 4;
constexpr int kUpdateFlagAt = 16;
constexpr int kKeyTypeAt = 17;
constexpr int kLogicalEndAt = 28;
constexpr int kRootAt = 40;
constexpr int kLeafSlotsAt = 54;
constexpr int kKeyLengthAt = 58;
constexpr int kMemberCountAt = 60;
constexpr int kMemberNumberAt = 62;
// Node header fields (offsets from the node's position).
constexpr size_t kRightSiblingAt = 0;
constexpr size_t kEntryCountAt = 8;

constexpr int kUserIndex = tools::kUserIndex;
constexpr size_t kUserCount = 12;

// Fields an outcome does not use hold fillers: the test reads the file role only for an open error
// and the user only for a found record.
Expect open_error(int code, FileRole file) { return {Outcome::open_error, code, file, 0}; }
Expect fatal(int code) { return {Outcome::fatal, code, FileRole::data, 0}; }
Expect not_found() { return {Outcome::not_found, 0, FileRole::data, 0}; }

using Edit = std::function<void(BbsFiles&)>;

// Collects the cases. It keeps a reference to the pristine set, which must outlive the table; the
// finished cases own their bytes.
class Table {
 public:
  explicit Table(const Pristine& p) : p_(p) {}

  // The user is the one whose From and calls the bulletin must show, which need not be the caller.
  Expect found(size_t user) const { return {Outcome::found, 0, FileRole::data, user}; }
  Expect found() const { return found(p_.caller); }

  void add(std::string name, Expect both, const Edit& edit) {
    add(std::move(name), both, both, edit);
  }
  // The edit runs before this returns, on a copy made for this case alone. Damage therefore never
  // piles up from case to case, and an edit may capture the adding function's locals by reference.
  void add(std::string name, Expect multi, Expect single, const Edit& edit) {
    BbsFiles files{p_.set.dat, p_.set.idx, p_.lock};
    edit(files);
    cases_.push_back({std::move(name), std::move(files), multi, single});
  }
  std::vector<DamageCase> take() { return std::move(cases_); }

 private:
  const Pristine& p_;
  std::vector<DamageCase> cases_;
};

const tools::IndexShape& user_shape(const Pristine& p) {
  return p.set.report.indexes[kUserIndex].shape;
}

// The first byte behind the nodes the caller's lookup reads.
size_t path_end(const Pristine& p) {
  // The descent need not run in file order, so the highest position counts: steps at 1024, 512 and
  // 768 with 256-byte nodes give 1280.
  uint32_t last = 0;
  for (const Step& s : p.path) last = std::max(last, s.node);
  return last + node_size(p.set);
}

void add_cuts(Table& t, const Pristine& p) {
  // The cuts fall on header boundaries and inside a header: 100 splits the second 64-byte header,
  // while 192 keeps three whole ones and still loses member header 3.
  for (size_t at : {size_t{0}, size_t{64}, size_t{100}, size_t{128}, size_t{192}}) {
    t.add("index file cut at " + std::to_string(at), open_error(error::short_read, FileRole::index),
          [at](BbsFiles& f) { cut(f.idx, at); });
  }
  // A cut keeps the bytes before it. If the path ends at 1280, a cut at 1280 leaves every node the
  // lookup reads, but one at 1024 takes the last of them away. The headers survive either way, so
  // the files still open.
  for (uint32_t at : node_positions(p.set)) {
    const Expect e = at >= path_end(p) ? t.found() : not_found();
    t.add("index file cut at node " + std::to_string(at), e, [at](BbsFiles& f) { cut(f.idx, at); });
  }
  const uint32_t record = p.set.report.record_positions[p.caller];
  t.add("data file cut at 0", open_error(error::short_read, FileRole::data),
        [](BbsFiles& f) { cut(f.dat, 0); });
  // 63 bytes leave the header one short, so the open fails; 64 keep it whole, and the loss shows
  // only when the record is read.
  t.add("data file cut inside its header", open_error(error::short_read, FileRole::data),
        [](BbsFiles& f) { cut(f.dat, 63); });
  t.add("data file cut behind its header", not_found(), [](BbsFiles& f) { cut(f.dat, 64); });
  t.add("data file cut inside the caller's record", not_found(),
        [record](BbsFiles& f) { cut(f.dat, record + 207); });
  t.add("data file cut behind the caller's record", t.found(),
        [record](BbsFiles& f) { cut(f.dat, record + tools::kUserRecordLength); });
  // Only TOBRAXM is expected to stop here; for TOBRAXS a ruined lock file makes no difference.
  t.add("lock file cut at 0", open_error(error::short_read, FileRole::lock), t.found(),
        [](BbsFiles& f) { cut(f.lock, 0); });
  t.add("lock file cut inside its header", open_error(error::short_read, FileRole::lock), t.found(),
        [](BbsFiles& f) { cut(f.lock, 63); });
}

void add_lost_nodes(Table& t, const Pristine& p) {
  const uint16_t size = node_size(p.set);
  // levels[0] lists the leaves from left to right. The caller's is leaves[1], so 0 and 2 are its
  // neighbours and 3 lies off the lookup's path.
  const auto& leaves = p.set.report.indexes[kUserIndex].levels[0];
  const uint32_t root = p.path[0].node;
  const uint32_t branch = p.path[1].node;
  const uint32_t leaf = p.path[2].node;
  const uint32_t level_root = p.set.report.indexes[tools::kLevelIndex].root;
  const uint32_t handle_root = p.set.report.indexes[tools::kHandleIndex].root;
  auto zero = [size](uint32_t node) { return [=](BbsFiles& f) { fill(f.idx, node, size, 0); }; };
  auto copy = [size](uint32_t from, uint32_t to) {
    return [=](BbsFiles& f) { copy_within(f.idx, from, to, size); };
  };
  // Zeroing a node also zeroes its entry count, so the expected stop is that of a branch holding
  // no entries, even for the leaf.
  t.add("root zeroed", fatal(fatal::empty_branch), zero(root));
  t.add("branch zeroed", fatal(fatal::empty_branch), zero(branch));
  t.add("caller's leaf zeroed", fatal(fatal::empty_branch), zero(leaf));
  t.add("another leaf zeroed", t.found(), zero(leaves[3]));
  t.add("handle_index root zeroed", t.found(), zero(handle_root));
  // The copied root is a well-formed node of another index, yet it must stop the run with the same
  // code as a leaf full of garbage.
  t.add("root overwritten with level_index's root", fatal(fatal::read_member), copy(level_root, root));
  // The left neighbour names the caller's leaf as its right sibling, and the
  // caller's key lies beyond its high key: the copy sends the search to itself.
  t.add("caller's leaf overwritten with its left neighbour", fatal(fatal::walk_too_long),
        copy(leaves[0], leaf));
  // The caller's key sorts below every key of the right neighbour, so the search has no reason to
  // move on and ends without a match.
  t.add("caller's leaf overwritten with its right neighbour", not_found(), copy(leaves[2], leaf));
  t.add("caller's leaf overwritten with garbage", fatal(fatal::read_member),
        [=](BbsFiles& f) { fill(f.idx, leaf, size, 0xA5); });
}

void add_bad_links(Table& t, const Pristine& p) {
  const tools::IndexShape& shape = user_shape(p);
  const auto& leaves = p.set.report.indexes[kUserIndex].levels[0];
  const Step root = p.path[0];
  const Step branch = p.path[1];
  const Step leaf = p.path[2];
  const size_t key_length = shape.key_length;
  // Redirects the very entry the lookup follows at this step, which puts the damage on the
  // caller's path; the node's other entries stay as they were.
  auto child = [&shape](Step s, uint32_t to) {
    return
        [=](BbsFiles& f) { put_u32(f.idx, entry_pointer_at(shape, false, s.node, s.entry), to); };
  };
  // The caller's key lies beyond a high key of zeros; the right sibling leads
  // back to the first leaf, whose right sibling is the caller's leaf again.
  t.add("sibling loop on the leaf level", fatal(fatal::walk_too_long), [=](BbsFiles& f) {
    fill(f.idx, high_key_at(shape, leaf.node), key_length, 0);
    put_u32(f.idx, leaf.node + kRightSiblingAt, leaves[0]);
  });
  // A split that died half done: the leaf's bound no longer covers the key,
  // and there is no right sibling to move to.
  t.add("leaf bound below the key and no right sibling", fatal(fatal::node_at_zero), [=](BbsFiles& f) {
    fill(f.idx, high_key_at(shape, leaf.node), key_length, 0);
    put_u32(f.idx, leaf.node + kRightSiblingAt, 0);
  });
  // A leaf has a high-key slot, but a branch is bounded by the key of its last entry, entry 2 when
  // it holds three. With that key zeroed, the caller's key lies beyond the branch, and the right
  // sibling is the branch itself.
  t.add("sibling loop on the branch level", fatal(fatal::walk_too_long), [=](BbsFiles& f) {
    const auto* node = node_content(p.set, kUserIndex, branch.node);
    const size_t last = node->entries.size() - 1;
    fill(f.idx, entry_key_at(shape, false, branch.node, last), key_length, 0);
    put_u32(f.idx, branch.node + kRightSiblingAt, branch.node);
  });
  const auto end = static_cast<uint32_t>(p.set.idx.size());
  t.add("child past the end of the file", not_found(), child(branch, end + 4 * node_size(p.set)));
  // As signed 32-bit numbers, this position is 2147483392 and the next one is -256. Both must end
  // as a plain miss, unlike position zero, which is fatal.
  t.add("child far past the end of the file", not_found(), child(root, 0x7FFFFF00u));
  t.add("child at a negative position", not_found(), child(root, 0xFFFFFF00u));
  t.add("child position zero", fatal(fatal::zero_position_in_tree), child(branch, 0));
  t.add("child loop to its own node", fatal(fatal::walk_too_long), child(branch, branch.node));
  t.add("child loop to the root", fatal(fatal::walk_too_long), child(branch, root.node));
  // 65535 entries cannot fit in a 256-byte node, so a search that trusted the count would read
  // beyond it.
  t.add("huge entry count in the leaf", fatal(fatal::entry_outside_node),
        [=](BbsFiles& f) { put_u16(f.idx, leaf.node + kEntryCountAt, 0xFFFF); });
  t.add("huge entry count in the root", fatal(fatal::entry_outside_node),
        [=](BbsFiles& f) { put_u16(f.idx, root.node + kEntryCountAt, 0xFFFF); });
  t.add("branch holding no entries", fatal(fatal::empty_branch),
        [=](BbsFiles& f) { put_u16(f.idx, branch.node + kEntryCountAt, 0); });
  // The slot number sits in the index's header, not in a node, so one edit changes it for all
  // leaves of user_index. The cast stores -1 as 0xFFFF.
  auto leaf_slots = [](int16_t slots) {
    return [=](BbsFiles& f) {
      put_u16(f.idx, header_field(kUserIndex, kLeafSlotsAt), static_cast<uint16_t>(slots));
    };
  };
  t.add("high-key slot 0", fatal(fatal::entry_outside_node), leaf_slots(0));
  t.add("high-key slot -1", fatal(fatal::entry_outside_node), leaf_slots(-1));
  t.add("high-key slot past the node", fatal(fatal::entry_outside_node), leaf_slots(0x7FFF));
}

void add_bad_records(Table& t, const Pristine& p) {
  const tools::IndexShape& shape = user_shape(p);
  const Step leaf = p.path[2];
  const uint32_t record = p.set.report.record_positions[p.caller];
  // The remainder wraps round: were the caller the last of twelve, user 11, the other would be
  // user 0.
  const size_t other = (p.caller + 1) % p.users.size();
  const uint32_t other_record = p.set.report.record_positions[other];
  const auto end = static_cast<uint32_t>(p.set.dat.size());
  auto record_pointer = [=](uint32_t to) {
    return [=](BbsFiles& f) {
      put_u32(f.idx, entry_pointer_at(shape, true, leaf.node, leaf.entry), to);
    };
  };
  // The logical end is moved to one byte before the record's start, while the record's own bytes
  // stay intact.
  t.add("caller's record past the logical end", not_found(),
        [=](BbsFiles& f) { put_u32(f.dat, header_field(0, kLogicalEndAt), record - 1); });
  t.add("leaf points past the logical end", not_found(), record_pointer(end));
  t.add("leaf points at record position 0", not_found(), record_pointer(0));
  t.add("caller's record marked deleted", not_found(),
        [=](BbsFiles& f) { fill(f.dat, record, 1, tools::kDeletedMark); });
  // Only the shared-access engine checks that the record still carries the key.
  t.add("caller's record overwritten with another user's", not_found(), t.found(other),
        [=](BbsFiles& f) { copy_within(f.dat, other_record, record, tools::kUserRecordLength); });
  t.add("record length 0", not_found(),
        [](BbsFiles& f) { put_u16(f.dat, header_field(0, kRecordLengthAt), 0); });
  t.add("record length past the end of the file", not_found(),
        [](BbsFiles& f) { put_u16(f.dat, header_field(0, kRecordLengthAt), 0xFFFF); });
}

void add_bad_headers(Table& t, const Pristine& p) {
  const auto end = static_cast<uint32_t>(p.set.idx.size());
  t.add("data file magic lost", open_error(error::magic, FileRole::data),
        [](BbsFiles& f) { put_u16(f.dat, header_field(0, kMagicAt), 0); });
  // header_field's first argument picks the header: 0 is the file's own, and higher numbers belong
  // to the members.
  t.add("index file left mid-update", open_error(error::update_flag_letter_c, FileRole::index),
        [](BbsFiles& f) { fill(f.idx, header_field(0, kUpdateFlagAt), 1, 'c'); });
  t.add("index node size above the buffers", open_error(error::node_size, FileRole::index),
        [](BbsFiles& f) { put_u16(f.idx, header_field(0, kNodeSizeAt), 2048); });
  t.add("index key length above 64", open_error(error::header_key_length, FileRole::index),
        [](BbsFiles& f) { put_u16(f.idx, header_field(0, kKeyLengthAt), 65); });
  // The edit is in the index file, but the error must name the data file.
  t.add("index file naming fewer members", open_error(error::index_count, FileRole::data),
        [](BbsFiles& f) { put_u16(f.idx, header_field(0, kMemberCountAt), 2); });
  t.add("member header at the wrong place", open_error(error::member_numbering, FileRole::index),
        [](BbsFiles& f) { put_u16(f.idx, header_field(2, kMemberNumberAt), 5); });
  t.add("member key type 2", open_error(error::key_type, FileRole::index),
        [](BbsFiles& f) { fill(f.idx, header_field(3, kKeyTypeAt), 1, 2); });
  // A root of zero must read as a miss, whereas a child position of zero inside the tree is a
  // fatal stop.
  t.add("user_index root lost", not_found(),
        [](BbsFiles& f) { put_u32(f.idx, header_field(kUserIndex, kRootAt), 0); });
  t.add("user_index root past the end of the file", not_found(),
        [end](BbsFiles& f) { put_u32(f.idx, header_field(kUserIndex, kRootAt), end); });
}

}  // namespace

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::open_error: return "open error";
    case Outcome::not_found: return "not found";
    case Outcome::found: return "found";
    case Outcome::fatal: return "fatal stop";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

std::string build_pristine(const std::string& directory, Pristine& out) {
  // Users are appended, so out must arrive empty; a second call on the same object would leave 24
  // of them.
  for (uint32_t k = 0; k < kUserCount; ++k) out.users.push_back(tools::synthetic_user(k));
  tools::UsersetOptions options;
  options.node_size = 256;
  options.entries_per_node = 3;
  if (std::string e = build_image(directory + "/USERS", out.users, options, out.set); !e.empty()) {
    return e;
  }
  if (std::string e = tools::build_lock_set(directory); !e.empty()) return e;
  out.lock = read_whole(directory + "/DUMMYLOK.DAT");

  // The caller: the second entry of the second leaf, so that the leaf has a
  // neighbour on each side and the caller's key is not its leaf's first.
  const tools::BuiltIndex& built = out.set.report.indexes[kUserIndex];
  // levels runs from the leaves up to the root. Four leaves are the least the cases need, since
  // they use leaves[3].
  if (built.levels.size() != 3 || built.levels[0].size() < 4)
    return "the set is not three levels deep";
  const tools::NodeContent* leaf = node_content(out.set, kUserIndex, built.levels[0][1]);
  const tools::NodeEntry& entry = leaf->entries.at(1);
  // Turns a record position back into an index into users, which relies on records lying in user
  // order: a pointer five record lengths behind the first record gives user 5.
  out.caller = (entry.pointer - tools::kFirstRecordPosition) / tools::kUserRecordLength;
  out.caller_key = entry.key;
  out.path = search_path(out.set, kUserIndex, out.caller_key);
  if (out.path.size() != 3) return "no three-step path to the caller";
  return {};
}

std::vector<DamageCase> damage_table(const Pristine& p) {
  Table t(p);
  // The undamaged set proves that the other outcomes come from the edits. The test's kSoundToCheck
  // lists this case and a few others by name, so a renamed case must be renamed there too.
  t.add("sound set", t.found(), [](BbsFiles&) {});
  add_cuts(t, p);
  add_lost_nodes(t, p);
  add_bad_links(t, p);
  add_bad_records(t, p);
  add_bad_headers(t, p);
  return t.take();
}

}  // namespace damage
