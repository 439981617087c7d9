// Building a user file set: the records go to BASE.DAT as they come, their
// keys are gathered per index, sorted in the index's order and laid down as
// trees in BASE.IDX, one index after the other behind the header block.
#include "tools/userset_builder.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "tools/btree_builder.h"

namespace tools {

namespace {

using UserSource = std::function<void(uint32_t, User&)>;

// Closes the file on the early error returns; on success finish() has already taken the handle.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Sequential writer that puts a 64-byte header block first and patches it
// once everything behind it is known.
struct OutFile {
  std::string path;
  File file;
  uint64_t size = 0;
  // Sticks once set, so callers need not test each write; finish() reports it.
  bool failed = false;

  void put(const void* bytes, size_t n) {
    if (std::fwrite(bytes, 1, n, file.get()) != n) failed = true;
    size += n;
  }
  // Fills with zeros up to position, and does nothing if the file is already that long. It also
  // reserves the room for headers that put_at fills in later.
  void pad_to(uint64_t position) {
    static const uint8_t zeros[1024] = {};
    while (size < position) put(zeros, std::min<uint64_t>(sizeof zeros, position - size));
  }
  // Overwrites bytes already laid down, so size stays as it is. The file position is left behind
  // the patch, so no put may follow.
  void put_at(uint64_t position, std::span<const uint8_t> bytes) {
    if (std::fseek(file.get(), static_cast<long>(position), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
      failed = true;
  }
  std::string finish() {
    // The handle is released first so that the result of fclose can be checked, since buffered
    // bytes may fail to reach the disk only now. Call it once, last.
    const bool closed = std::fclose(file.release()) == 0;
    return failed || !closed ? path + ": write failed" : std::string();
  }
};

std::string open_out(const std::string& path, OutFile& out) {
  out.path = path;
  out.file.reset(std::fopen(path.c_str(), "wb"));
  if (!out.file) return path + ": cannot create";
  // The buffer has to be set before the first write to the stream.
  std::setvbuf(out.file.get(), nullptr, _IOFBF, 1 << 20);
  return {};
}

std::string check_options(const UsersetOptions& o) {
  if (o.node_size > 1024 || o.node_size <= kNodeHeaderSize)
    return "the node size must be 15 to 1024";
  if ((o.compression & ~kCompressionBits) != 0)
    return "compression must be 0, 0x04, 0x08 or 0x0C";
  if (o.backward_keys && o.compression != 0)
    return "backward keys cannot be combined with compression";
  if (o.entries_per_node < 0 || o.entries_per_node == 1)
    return "entries per node must be 0 (as many as fit) or 2 or more";
  return {};
}

IndexShape shape_of(int index, const UsersetOptions& o) {
  IndexShape s;
  s.node_size = o.node_size;
  s.key_length = user_key_length(index);
  s.key_type = static_cast<uint8_t>(o.compression | (o.backward_keys ? kBackwardKeys : 0));
  s.duplicates = user_index_duplicates(index);
  return s;
}

// The next multiple of step, or n itself if it is one: 256 with step 100 gives 355 / 100 * 100 =
// 300. step must not be 0, which check_options rules out for the node size.
uint32_t round_up(uint32_t n, uint32_t step) { return (n + step - 1) / step * step; }

struct Gathered {
  std::array<KeyList, kUserIndexCount> keys;
  int32_t active = 0;
  int32_t first_deleted = 0;
};

// Writes the records in order and gathers their keys on the way, so the index pass never reads the
// data file back. The header room is left as zeros, because the counts are known only at the end.
std::string write_records(OutFile& dat, uint32_t count, const UserSource& source,
                          const UsersetOptions& o, Gathered& g) {
  for (int i = 0; i < kUserIndexCount; ++i) g.keys[i].key_length = user_key_length(i);
  dat.pad_to(kFirstRecordPosition);
  User u;
  uint8_t record[kUserRecordLength];
  uint8_t key[kMaxKeyLength];
  for (uint32_t k = 0; k < count; ++k) {
    // u is reused from user to user, so source must assign the whole of it; otherwise the padding
    // or the deleted flag of the user before would carry over.
    source(k, u);
    if (u.from.size() < o.from_width) u.from.resize(o.from_width, ' ');
    if (std::string e = encode_user_record(u, k + 1, o.names_as_given, record); !e.empty())
      return "user " + std::to_string(k + 1) + ": " + e;
    const uint32_t position = user_record_position(k);
    // Keys are taken before the deleted mark goes in, as the mark overwrites the first byte of the
    // first name, which is part of the user_index key.
    if (!u.deleted || o.index_deleted)
      for (int i = 0; i < kUserIndexCount; ++i)
        if (build_user_key(i, record, position, key))
          g.keys[i].add({key, user_key_length(i)}, position);
    if (u.deleted) {
      record[0] = kDeletedMark;
      // 0 can stand for "none yet" because no record lies before kFirstRecordPosition.
      if (g.first_deleted == 0) g.first_deleted = static_cast<int32_t>(position);
    } else {
      ++g.active;
    }
    dat.put(record, sizeof record);
  }
  return {};
}

HeaderFields user_data_header(const UsersetOptions& o, uint32_t count,
                              const Gathered& g) {
  HeaderFields h = data_header(kUserRecordLength, o.node_size);
  h.extend_size = 4096;
  h.mode = o.mode;
  h.active_count = g.active;
  h.deleted_head = g.first_deleted;
  // The position of the last byte: two users give 64 + 2 * 414 - 1 = 891, and no users give 63,
  // the end of the header.
  h.logical_end = static_cast<int32_t>(user_record_position(count) - 1);
  h.physical_end = h.logical_end;
  h.serial = static_cast<int32_t>(count);
  return h;
}

// Needs sorted keys, where equal ones are neighbours. level_index cannot fail here, since its keys
// end in the record position.
std::string duplicate_error(int index, const KeyList& sorted) {
  for (size_t i = 1; i < sorted.size(); ++i)
    if (std::equal(sorted.key(i).begin(), sorted.key(i).end(), sorted.key(i - 1).begin())) {
      auto user = [](uint32_t pos) {
        // Turns a record position back into a user number counted from 1: 892 gives (892 - 64) /
        // 414 + 1 = 3.
        return std::to_string((pos - kFirstRecordPosition) / kUserRecordLength + 1);
      };
      return std::string("duplicate key in ") + user_index_name(index) + ": users " +
             user(sorted.pointers[i - 1]) + " and " + user(sorted.pointers[i]);
    }
  return {};
}

// Lays the trees one behind the other after the header room, then patches in the headers, which
// need each tree's root and the final file size.
std::string write_indexes(OutFile& idx, const Gathered& g, const UsersetOptions& o,
                          UsersetReport& r) {
  uint32_t next = round_up(kHeaderSize * kUserIndexCount, o.node_size);
  auto emit = [&](uint32_t position, const Bytes& node) {
    // Fills any gap in front of the node. Since the file only grows here, nodes have to arrive in
    // ascending order of position.
    idx.pad_to(position);
    idx.put(node.data(), node.size());
  };
  for (int i = 0; i < kUserIndexCount; ++i) {
    const IndexShape shape = shape_of(i, o);
    KeyList sorted = sorted_keys(g.keys[i], o.backward_keys);
    // Has to come before build_tree, which is handed the sorted list by move.
    if (std::string e = duplicate_error(i, sorted); !e.empty()) return e;
    TreeOptions t;
    t.member = static_cast<int8_t>(i);
    t.first_position = next;
    t.entries_per_node = o.entries_per_node;
    // Bit i picks the index: split_indexes 0x05 applies the split state to indexes 0 and 2 only.
    t.split = (o.split_indexes >> i) & 1 ? o.split : SplitState::none;
    t.keep_nodes = o.keep_nodes;
    if (std::string e = build_tree(shape, std::move(sorted), t, r.indexes[i], next, emit); !e.empty())
      return std::string(user_index_name(i)) + ": " + e;
  }
  // Matters only if no tree wrote a node, as with no users: the file must still hold the full
  // header room before its size is taken.
  idx.pad_to(kHeaderSize * kUserIndexCount);
  r.index_file_size = static_cast<uint32_t>(idx.size);
  for (int i = 0; i < kUserIndexCount; ++i) {
    HeaderFields h = index_header(r.indexes[i].shape, static_cast<int16_t>(i),
                                  kUserIndexCount - 1,
                                  static_cast<int32_t>(r.indexes[i].root));
    h.extend_size = 4096;
    h.mode = o.mode;
    h.active_count = static_cast<int32_t>(r.indexes[i].key_count);
    // Only the first member's header carries the ends of the file, which all four indexes share.
    if (i == 0) {
      h.logical_end = static_cast<int32_t>(r.index_file_size - 1);
      h.physical_end = h.logical_end;
    }
    r.index_headers[i] = h;
    idx.put_at(kHeaderSize * static_cast<unsigned>(i), encode_header(h));
  }
  return {};
}

// Shared by both public builders, which differ only in source. Options and count are checked
// before a file is created. The data file is finished before the index file is opened, so a
// duplicate key, found only while indexing, leaves a complete BASE.DAT behind.
std::string build_from(const std::string& base, uint32_t count, const UserSource& source,
                       const UsersetOptions& o, UsersetReport* report) {
  if (std::string e = check_options(o); !e.empty()) return e;
  // Positions are signed 32-bit in the headers.
  if (count > (INT32_MAX - kFirstRecordPosition) / kUserRecordLength)
    return "too many users for 32-bit record positions";
  UsersetReport local;
  UsersetReport& r = report != nullptr ? *report : local;
  // Clears whatever an earlier build left in the caller's report.
  r = UsersetReport{};
  r.data_path = base + ".DAT";
  r.index_path = base + ".IDX";

  OutFile dat;
  if (std::string e = open_out(r.data_path, dat); !e.empty()) return e;
  Gathered g;
  if (std::string e = write_records(dat, count, source, o, g); !e.empty()) return e;
  r.data_header = user_data_header(o, count, g);
  // Possible only now, as the active count and the first deleted position come out of
  // write_records.
  dat.put_at(0, encode_header(r.data_header));
  if (std::string e = dat.finish(); !e.empty()) return e;
  r.record_positions.resize(count);
  for (uint32_t k = 0; k < count; ++k) r.record_positions[k] = user_record_position(k);

  OutFile idx;
  if (std::string e = open_out(r.index_path, idx); !e.empty()) return e;
  if (std::string e = write_indexes(idx, g, o, r); !e.empty()) return e;
  return idx.finish();
}

}  // namespace

std::string build_userset(const std::string& base_path,
                          const std::vector<User>& users,
                          const UsersetOptions& options, UsersetReport* report) {
  return build_from(base_path, static_cast<uint32_t>(users.size()),
                    [&](uint32_t k, User& u) { u = users[k]; }, options, report);
}

std::string build_synthetic_userset(const std::string& base_path, uint32_t count,
                                    const UsersetOptions& options,
                                    const SyntheticOptions& synth,
                                    UsersetReport* report) {
  return build_from(base_path, count,
                    [&](uint32_t k, User& u) { u = synthetic_user(k, synth); },
                    options, report);
}

}  // namespace tools
