// tobrax-inspect check BASE: verifies a user file set.
//
// In three streamed passes, every one linear in the files' sizes:
//   1. the headers, beside the definitions the programs open the set with;
//   2. the data file, front to back in large reads: which records are marked
//      deleted (one bit per record), and per index a tally of the keys the
//      engine builds from the active records;
//   3. every index, walked level by level (index_walk.h), each leaf entry
//      checked to name a record on the data file's record grid and tallied.
// An index whose entries tally the same as the records' keys holds exactly
// the active records, each under the key built from it; only when the two
// differ is the index walked again, reading the record of every entry, to
// name the entries and records that disagree. Nodes no walk reached are
// found from the node bits at the end.
//
// Memory: one node buffer per tree level, one bit per node of the index
// file and two per record of the data file (for a million users, about
// 250 KiB in all), whatever the findings.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/user_file_set.h"
#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "isam/node_format.h"
#include "tools/inspect/bit_set.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/findings.h"
#include "tools/inspect/index_member.h"
#include "tools/inspect/index_walk.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"
#include "tools/inspect/user_set.h"

namespace inspect {

namespace {

// Verifies an open user file set and reports what it finds as text and JSON. check_command opens
// the set and drives one Check object, whose run fills an IndexState per index and sends findings
// to Findings as they turn up; report then prints the totals. The two WalkObserver classes are the
// link to walk_index: TallyEntries gathers what the leaf entries say, LocateEntries compares
// entries with their records. The passes share the record grid, the deleted bits and the node map,
// so each relies on the ones before it.
constexpr long kDefaultMax = 100;
// Compared with the first byte of a record, which marks the record as deleted.
constexpr uint8_t kDeletedMark = 0xFF;
constexpr int16_t kFixedLengthFile = 0;
// The read call takes its length as a uint16_t, so a larger block would be cut short by the cast.
constexpr int kReadSize = UINT16_MAX;   // bytes of records per read, at most
constexpr int kRecordBufferSize = 1024;  // room for one record, at least its length


// The finishing step of SplitMix64. Its shifts and odd multipliers can be undone, so two different
// inputs never give the same output. Zero maps to zero, which is why Tally::add puts a constant on
// the position first.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// An order-free tally of (record position, key) pairs: two sums of
// independent 64-bit hashes and a count. Equal tallies mean equal sets of
// pairs, but for a chance of about 2^-128.
struct Tally {
  uint64_t count = 0;
  uint64_t sum = 0;
  uint64_t sum2 = 0;

  void add(int32_t position, const uint8_t* key, int length) {
    // The cast through uint32_t keeps the position from being sign-extended into the upper half.
    uint64_t h = mix(static_cast<uint32_t>(position) + 0x9E3779B97F4A7C15ULL);
    // Takes the key eight bytes at a time: a 12-byte key gives one full word and one of 4 bytes
    // with the rest zero. Feeding each word into the running hash makes the order of the words
    // count. The length itself is not hashed, so tallies to be compared must use the same key
    // length.
    for (int i = 0; i < length; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, key + i, static_cast<size_t>(std::min(8, length - i)));
      h = mix(h ^ word ^ static_cast<uint64_t>(i));
    }
    ++count;
    // Addition wraps and does not depend on order, so records in file order and entries in key
    // order reach the same sums. A pair added twice does not cancel out, as it would with
    // exclusive or.
    sum += h;
    sum2 += mix(h ^ 0xD6E8FEB86659FD93ULL);
  }
  bool operator==(const Tally&) const = default;
};

// What the passes learn about one index. scan_records fills from_records, the first walk fills
// from_entries, and run compares the two.
struct IndexState {
  bool usable = false;  // header fit to walk and compare
  IndexInfo info;
  std::string name;
  WalkSummary walk;
  Tally from_records;
  Tally from_entries;
  // Counts the leaf entries met, including those that name deleted or impossible records. It can
  // therefore be larger than from_entries.count.
  int64_t entries = 0;
  int64_t entries_of_deleted = 0;
  int64_t null_keys = 0;  // active records left out: a key of fill bytes
  long walk_damage = 0;   // damage the first walk met
  bool located = false;
};

class Check {
 public:
  // Keeps references to both arguments, so they must outlive the object.
  Check(const UserSet& set, Findings& findings) : set_(set), findings_(findings) {}

  // Call it once, before report: the counters add up and are not reset.
  void run();
  void report(Output& out);

 private:
  friend class TallyEntries;
  friend class LocateEntries;

  void check_headers();
  void check_data_header();
  void scan_records();
  void walk_indexes();
  void locate(IndexState& index);
  void find_unreached_nodes();

  // Record positions: on the grid, inside the logical end and the file.
  bool record_fits(int32_t position) const;
  // Meaningful only for a position that passed record_fits. With records of 414 bytes, a position
  // 828 bytes behind the header is slot 2.
  int64_t record_slot(int32_t position) const { return (position - kHeaderSize) / record_length_; }
  // The inverse of record_slot: slot 3 begins 1242 bytes behind the header when records have 414
  // bytes.
  int32_t record_position(int64_t slot) const {
    return static_cast<int32_t>(kHeaderSize + slot * record_length_);
  }
  template <typename Visit>
  void for_each_record(Visit visit);

  FindingPlace data_place(Where where, int64_t position = 0) const {
    return {data_name_, "", where, position};
  }
  FindingPlace index_place(const IndexState& index, Where where, int64_t position = 0) const {
    return {index_name_, index.name, where, position};
  }

  const UserSet& set_;
  Findings& findings_;
  // The names are built from set_, and members are initialised in the order they are declared, so
  // set_ has to stay above them.
  std::string data_name_ = set_file_name(set_, ".DAT");
  std::string index_name_ = set_file_name(set_, ".IDX");
  IndexState indexes_[tobrax::kUserIndexCount];

  // While this is false record_slots_ stays 0, the record passes do nothing, and the indexes are
  // walked for their structure alone.
  bool records_usable_ = false;
  int record_length_ = tobrax::user_file_def.record_length;  // the definitions' 414
  // The size of the record grid, and the bound for record_fits and the deleted bits. A read error
  // in for_each_record lowers it.
  int64_t record_slots_ = 0;
  int64_t active_ = 0;
  int64_t deleted_count_ = 0;
  BitSet deleted_;
  std::unique_ptr<NodeMap> nodes_;  // null: no index can be walked
};

// Pass 3's observer: structure findings, and the leaf entries tallied.
class TallyEntries : public WalkObserver {
 public:
  TallyEntries(Check& check, IndexState& index) : check_(check), index_(index) {}

  // Node 0 stands for a finding about the index as a whole, which is placed at the header.
  void damage(int64_t node, const std::string& what) override {
    check_.findings_.damage(check_.index_place(index_, node == 0 ? Where::header : Where::node, node),
                            what);
  }
  void note(int64_t node, const std::string& what) override {
    check_.findings_.note(check_.index_place(index_, Where::node, node), what);
  }
  void leaf_entry(int64_t node, int n, const uint8_t* key, int32_t record) override {
    ++index_.entries;
    // The entry has been counted, but without a usable record grid its record number cannot be
    // judged.
    if (!check_.records_usable_) return;
    if (!check_.record_fits(record)) {
      damage(node, "entry " + std::to_string(n) + " names record " + std::to_string(record) +
                       ", which is not a record of the data file");
      return;
    }
    // Asked after record_fits, because the slot of a position off the grid means nothing. Such an
    // entry is a note and stays out of the tally, just as scan_records leaves deleted records out,
    // so it does not make the tallies differ.
    if (check_.deleted_.test(check_.record_slot(record))) {
      ++index_.entries_of_deleted;
      note(node, "entry " + std::to_string(n) + " names record " + std::to_string(record) +
                     ", which is marked deleted");
      return;
    }
    index_.from_entries.add(record, key, index_.info.key_length);
  }

 private:
  Check& check_;
  IndexState& index_;
};

// The second walk of an index whose tallies differ: every entry's record
// read and its key built again, to name what disagrees.
class LocateEntries : public WalkObserver {
 public:
  LocateEntries(Check& check, IndexState& index, BitSet& seen)
      : check_(check), index_(index), seen_(seen) {}

  void damage(int64_t, const std::string&) override {}  // reported by the first walk
  void note(int64_t, const std::string&) override {}
  void leaf_entry(int64_t node, int n, const uint8_t* key, int32_t record) override {
    // The first walk has reported these entries already, and they are in neither tally.
    if (!check_.record_fits(record) || check_.deleted_.test(check_.record_slot(record))) return;
    const int length = index_.info.key_length;
    const FindingPlace place = check_.index_place(index_, Where::node, node);
    const std::string entry = "entry " + std::to_string(n) + " (record " + std::to_string(record) + ")";
    // record_length_ is known to fit: locate runs only with records_usable_ set, and
    // check_data_header clears that for records longer than this buffer.
    uint8_t data[kRecordBufferSize] = {};
    uint8_t built[kMaxKeyLength] = {};
    // One read per entry, in key order, is far slower than the block reads of scan_records, so
    // this is kept for an index whose tallies differ.
    if (int16_t e = inspect_read_record(command_engine(), check_.set_.data_file, record, data)) {
      check_.findings_.damage(place, entry + ": the record cannot be read (error " + std::to_string(e) + ")");
      return;
    }
    if (inspect_build_key(command_engine(), index_.info.key_number, data, built, record) == 0) {
      check_.findings_.damage(place, entry + ": the record's key is empty, so it belongs in no "
                                             "index of this kind; key " + shown_bytes(key, static_cast<size_t>(length)));
      return;
    }
    // Returning here leaves the slot unmarked in seen_, so the record pass in locate also lists
    // the record as missing under its right key. A wrong key thus shows up from both sides.
    if (std::memcmp(built, key, static_cast<size_t>(length)) != 0) {
      check_.findings_.damage(place, entry + ": key " + shown_bytes(key, static_cast<size_t>(length)) +
                                         " differs from the record's key " +
                                         shown_bytes(built, static_cast<size_t>(length)));
      return;
    }
    const int64_t slot = check_.record_slot(record);
    // Reached with a matching key, so a hit means a second entry for the same record and key.
    if (seen_.test(slot)) {
      check_.findings_.damage(place, entry + ": the record is named by an earlier entry too");
    }
    seen_.set(slot);
  }

 private:
  Check& check_;
  IndexState& index_;
  BitSet& seen_;
};

// The order matters. The headers decide what is usable, the record scan sets the grid and the
// deleted bits that the walks test, and the comparison needs both tallies. Unreached nodes can be
// told only after the walks have marked their nodes.
void Check::run() {
  check_headers();
  scan_records();
  walk_indexes();
  for (IndexState& index : indexes_) {
    // Without usable records both tallies are empty and say nothing, so such a set gets no second
    // walk.
    if (index.usable && records_usable_ && !(index.from_entries == index.from_records)) {
      locate(index);
    }
  }
  find_unreached_nodes();
}

void Check::check_headers() {
  check_data_header();
  for (const std::string& problem : index_file_problems(set_)) {
    findings_.damage({index_name_, "", Where::header, 0}, problem);
  }
  nodes_ = index_node_map(set_);
  for (int i = 0; i < set_.index_count; ++i) {
    IndexState& index = indexes_[i];
    index.name = user_index_name(i);
    index.info = index_info(set_, i);
    // Starts from whether there is a node map at all; any problem listed below then takes the
    // index out of the walks and the comparison.
    index.usable = nodes_ != nullptr;
    for (const std::string& problem : index_member_problems(set_, i)) {
      findings_.damage(index_place(index, Where::header), problem);
      index.usable = false;
    }
  }
}

void Check::check_data_header() {
  const uint8_t* h = inspect_header(command_engine(), set_.data_file);
  const FindingPlace place = data_place(Where::header);
  records_usable_ = true;
  if (hdr_file_type(h) != kFixedLengthFile) {
    findings_.damage(place, "file type " + std::to_string(hdr_file_type(h)) +
                                ": not a data file of fixed-length records");
    records_usable_ = false;
  }
  // With records no longer than this, for_each_record fits at least one into a block, so its step
  // is never 0.
  static_assert(kRecordBufferSize <= kReadSize);
  if (hdr_record_length(h) != record_length_ || record_length_ > kRecordBufferSize) {
    findings_.damage(place, "record length " + std::to_string(hdr_record_length(h)) +
                                ", the user file's records are " + std::to_string(record_length_) +
                                " bytes");
    records_usable_ = false;
  }
  // The header holds the offset of the last byte in use; adding 1 gives the end as a count of
  // bytes.
  const int64_t end = static_cast<int64_t>(hdr_logical_end(h)) + 1;
  const int64_t size = inspect_file_size(command_engine(), set_.data_file);
  if (end < kHeaderSize) {
    findings_.damage(place, "logical end " + std::to_string(end - 1) + " lies inside the header");
    records_usable_ = false;
  } else if (records_usable_ && (end - kHeaderSize) % record_length_ != 0) {
    findings_.note(place, "logical end " + std::to_string(end - 1) + " is not the end of a whole record");
  }
  // A negative size means it is not known, and the comparison is skipped. The records stay usable,
  // because the grid below is cut to what the file holds.
  if (size >= 0 && end > size) {
    findings_.damage(place, "logical end " + std::to_string(end - 1) + " lies past the end of the file (" +
                                std::to_string(size) + " bytes)");
  }
  if (records_usable_) {
    // The smaller of the two ends, so that no slot reaches past the file. The division drops a
    // partial record at the end.
    const int64_t readable = std::min(end, size < 0 ? end : size);
    record_slots_ = std::max<int64_t>(0, (readable - kHeaderSize) / record_length_);
  }
}

bool Check::record_fits(int32_t position) const {
  // The lower bound is tested first, as a position inside the header would give a negative
  // distance. Index entries may hold any number, so this must pass before record_slot or a read is
  // used.
  if (position < kHeaderSize || (position - kHeaderSize) % record_length_ != 0) return false;
  return record_slot(position) < record_slots_;
}

template <typename Visit>
void Check::for_each_record(Visit visit) {
  // Shared by all calls, so visit must not start another pass, and the record pointer it gets is
  // good only until it returns.
  static uint8_t block[kReadSize];
  // Whole records alone, so none is split between two reads: 65535 / 414 gives 158 records, or
  // 65412 bytes.
  const int64_t per_read = kReadSize / record_length_;
  for (int64_t first = 0; first < record_slots_; first += per_read) {
    const int64_t count = std::min<int64_t>(per_read, record_slots_ - first);
    const int32_t position = record_position(first);
    if (int16_t e = inspect_read_bytes(command_engine(), set_.data_file, position, block,
                                       static_cast<uint16_t>(count * record_length_))) {
      findings_.damage(data_place(Where::record, position),
                       "the records from here on cannot be read (error " + std::to_string(e) + ")");
      // Cuts the grid at the first block that failed. Later passes then treat the records from
      // there on as not present, and the report's record count shrinks with it.
      record_slots_ = first;
      return;
    }
    for (int64_t k = 0; k < count; ++k) {
      visit(first + k, record_position(first + k), block + k * record_length_);
    }
  }
}

void Check::scan_records() {
  if (!records_usable_) return;
  // Sized here because the grid is known only after the header check.
  deleted_ = BitSet(record_slots_);
  for_each_record([&](int64_t slot, int32_t position, const uint8_t* record) {
    if (record[0] == kDeletedMark) {
      deleted_.set(slot);
      ++deleted_count_;
      return;
    }
    ++active_;
    for (IndexState& index : indexes_) {
      // An index that will not be walked needs no tally, which saves building its keys.
      if (!index.usable) continue;
      uint8_t key[kMaxKeyLength] = {};
      // A result of 0 means the record has an empty key for this index. It is counted apart and
      // not tallied, since the index should hold no entry for it.
      if (inspect_build_key(command_engine(), index.info.key_number, record, key, position) == 0) {
        ++index.null_keys;
        continue;
      }
      index.from_records.add(position, key, index.info.key_length);
    }
  });
  // Compared with the records actually scanned. A difference is a note and leaves the verdict
  // unchanged.
  const int32_t counted = hdr_active_count(inspect_header(command_engine(), set_.data_file));
  if (counted != active_) {
    findings_.note(data_place(Where::header), "active count " + std::to_string(counted) + ", but " +
                                                  std::to_string(active_) + " records are active");
  }
}

void Check::walk_indexes() {
  for (IndexState& index : indexes_) {
    if (!index.usable) continue;
    TallyEntries tally(*this, index);
    // The walk reports through the shared Findings, so the difference in its count is what belongs
    // to this index.
    const long before = findings_.damage_count();
    index.walk = walk_index(index.info, *nodes_, tally);
    index.walk_damage = findings_.damage_count() - before;
  }
}

void Check::locate(IndexState& index) {
  index.located = true;
  // Filled by the walk with the slots whose entry carries the right key. The record pass below
  // then looks for active records that are not in it.
  BitSet seen(record_slots_);
  // A fresh map, because the first walk has already marked this index's nodes as reached in
  // nodes_, and find_unreached_nodes still needs those marks.
  std::unique_ptr<NodeMap> nodes = index_node_map(set_);
  LocateEntries entries(*this, index, seen);
  (void)walk_index(index.info, *nodes, entries);
  const long damage_before = findings_.damage_count();
  for_each_record([&](int64_t slot, int32_t position, const uint8_t* record) {
    if (deleted_.test(slot) || seen.test(slot)) return;
    uint8_t key[kMaxKeyLength] = {};
    // A record with an empty key is rightly absent from the index.
    if (inspect_build_key(command_engine(), index.info.key_number, record, key, position) == 0) return;
    findings_.damage(index_place(index, Where::record, position),
                     "the record (key " +
                         shown_bytes(key, static_cast<size_t>(index.info.key_length)) +
                         ") is not in the index");
  });
  // Whatever made the tallies differ was met by the first walk, if not here.
  if (findings_.damage_count() == damage_before && index.walk_damage == 0) {
    findings_.damage(index_place(index, Where::header),
                     "the index's " + std::to_string(index.from_entries.count) +
                         " entries of active records do not tally with the " +
                         std::to_string(index.from_records.count) + " keys built from the records");
  }
}

void Check::find_unreached_nodes() {
  if (nodes_ == nullptr) return;
  auto node = std::make_unique<InspectNode>();
  for (int64_t slot = nodes_->first_slot(); slot < nodes_->slot_count(); ++slot) {
    const int64_t position = nodes_->position_of(slot);
    // Marked by one of the first walks, so the node is in use and needs no read.
    if (nodes_->reached(position)) continue;
    if (inspect_read_node(command_engine(), set_.index_file, static_cast<int32_t>(position), *node) != 0) continue;
    const uint8_t* raw = node->image;
    // A header of zeros names no owner, so this is tested before the member number is looked up.
    if (std::all_of(raw, raw + kNodeHeaderSize, [](uint8_t b) { return b == 0; })) {
      findings_.note({index_name_, "", Where::node, position}, "unused node (its header is all 0)");
      continue;
    }
    const int member = node->buffer.header.member;
    const IndexState* owner = nullptr;
    for (const IndexState& index : indexes_) {
      if (index.info.member == member) owner = &index;
    }
    if (owner == nullptr) {
      findings_.damage({index_name_, "", Where::node, position},
                       "belongs to no index (member " + std::to_string(member) + ")");
    } else if (owner->usable) {
      findings_.damage(index_place(*owner, Where::node, position),
                       "is not reached from the index's root");
    }
  }
}

void Check::report(Output& out) {
  // Damage alone decides the verdict; a set with notes still counts as sound.
  const bool sound = findings_.damage_count() == 0;
  if (findings_.not_shown() > 0) {
    out.text("... %ld more findings not shown (--max %ld)\n", findings_.not_shown(),
             findings_.max());
  }
  out.text("%s: %lld records (%lld active, %lld deleted) in %s\n", set_.base.c_str(),
           static_cast<long long>(record_slots_), static_cast<long long>(active_),
           static_cast<long long>(deleted_count_), data_name_.c_str());
  // Built in the same loop as the text lines, so both forms list the indexes in the same order. It
  // is moved into the document at the end.
  Json indexes = Json::array();
  for (const IndexState& index : indexes_) {
    out.text("  %-13s %2d levels %9lld nodes %10lld entries%s\n", index.name.c_str(),
             index.walk.levels, static_cast<long long>(index.walk.nodes),
             static_cast<long long>(index.entries), index.usable ? "" : "  (not walked)");
    Json j = Json::object();
    j["name"] = index.name;
    // Tells a reader of the JSON that zeros in the other fields mean an index not walked, not an
    // empty one.
    j["walked"] = index.usable;
    j["levels"] = index.walk.levels;
    j["nodes"] = index.walk.nodes;
    j["entries"] = index.entries;
    j["entries_naming_deleted_records"] = index.entries_of_deleted;
    j["active_records_with_empty_key"] = index.null_keys;
    indexes.push_back(std::move(j));
  }
  if (sound) {
    out.text("sound: no damage found, %ld notes\n", findings_.note_count());
  } else {
    out.text("DAMAGED: %ld findings of damage, %ld notes\n", findings_.damage_count(),
             findings_.note_count());
  }
  if (!sound) {
    out.text("(read as the files stood: what another node was changing at that moment can "
             "show as a finding; run check again to see whether it stays)\n");
  }
  Json& doc = out.document();
  doc["command"] = "check";
  doc["base"] = set_.base;
  doc["sound"] = sound;
  doc["damage"] = findings_.damage_count();
  doc["notes"] = findings_.note_count();
  doc["findings"] = findings_.listed();
  doc["findings_not_shown"] = findings_.not_shown();
  doc["records"] = {{"slots", record_slots_}, {"active", active_}, {"deleted", deleted_count_}};
  doc["indexes"] = std::move(indexes);
}

}  // namespace

int check_command(const Arguments& args) {
  static constexpr KnownOption kOptions[] = {kJsonOption, kMaxOption};
  ParsedOptions options;
  int status = kExitUsage;
  if (!parse_command_line("check", args, kOptions, 1, &options, &status)) return status;
  long max = kDefaultMax;
  std::string error;
  // Checked before the set is opened, so a bad number leaves nothing to close.
  if (!number_option(options, "--max", 0, 1000000000L, kDefaultMax, &max, &error)) {
    return usage_error("check", error);
  }
  UserSet set;
  if (!open_user_set(options.operands[0], &set)) return kExitUsage;
  Output out(options.has("--json"));
  Findings findings(out, max);
  // Made after set and findings and so destroyed before them, as its references require.
  auto check = std::make_unique<Check>(set, findings);
  check->run();
  check->report(out);
  // Comes after run, whose reads need the open files; report works from what was gathered.
  close_user_set();
  // The exit status follows the same damage count as the printed verdict, so the two agree.
  return out.finish(findings.damage_count() == 0 ? kExitDone : kExitDamage);
}

}  // namespace inspect
