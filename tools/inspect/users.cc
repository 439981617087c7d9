// tobrax-inspect users BASE [--index NAME] [--all] [--csv] [--json]: the
// users of a user file set, one line each, in an index's order (user_index by
// default: active users only) or, with --all, every record slot of the data
// file in file order, deleted ones marked. --csv writes the CSV that
// tobrax-mkset users --csv builds the same records from.
//
// The index order is the leaf level's: down the leftmost path from the root,
// then along the right siblings, which also reach a node whose split its
// parent does not know yet. Every walk is bounded by the nodes the index file
// can hold.
#include <cstdio>
#include <cstring>
#include <string>

#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"
#include "tools/inspect/user_fields.h"
#include "tools/inspect/user_set.h"

namespace inspect {

namespace {

constexpr KnownOption kAllOption{"--all", false};
constexpr KnownOption kCsvOption{"--csv", false};
constexpr KnownOption kUsersOptions[] = {kJsonOption, kIndexOption, kAllOption, kCsvOption};
constexpr int32_t kFirstRecord = kHeaderSize;  // records lie back to back behind the header
constexpr uint16_t kUserRecordLength = 414;
constexpr size_t kCsvFlushAt = 1 << 16;

// Where the listing goes: text lines, JSON objects or CSV rows.
class Listing {
 public:
  Listing(Output& out, bool csv) : out_(out), csv_(csv) {
    if (csv_) csv_text_ = users_csv_header();
    if (out_.json()) out_.document()["users"] = Json::array();
    if (!csv_) {
      out_.text("%-15s %-15s %-15s %6s %11s  %-30s %10s\n", "first", "last", "handle", "level",
                "calls", "from", "position");
    }
  }

  void add(const UserFields& u, int32_t position) {
    ++count_;
    if (csv_) {
      append_users_csv_row(csv_text_, u);
      if (csv_text_.size() >= kCsvFlushAt) flush();
    } else if (out_.json()) {
      out_.document()["users"].push_back({{"first", shown(u.first)},
                                          {"last", shown(u.last)},
                                          {"handle", shown(u.handle)},
                                          {"level", u.level},
                                          {"calls", u.calls},
                                          {"from", shown(u.from)},
                                          {"position", position},
                                          {"deleted", u.deleted}});
    } else {
      out_.text("%-15s %-15s %-15s %6d %11d  %-30s %10d%s\n", shown(u.first).c_str(),
                shown(u.last).c_str(), shown(u.handle).c_str(), u.level, u.calls,
                shown(u.from).c_str(), position, u.deleted ? "  deleted" : "");
    }
  }

  void flush() {
    std::fwrite(csv_text_.data(), 1, csv_text_.size(), stdout);
    csv_text_.clear();
  }

  size_t count() const { return count_; }

 private:
  static std::string shown(const std::string& s) {
    return shown_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }

  Output& out_;
  bool csv_;
  std::string csv_text_;
  size_t count_ = 0;
};

// The most nodes a walk of an index may visit: as many as its file holds.
int64_t node_limit(const UserSet& set) {
  const uint8_t* host = inspect_host_header(command_engine(), set.index_file);
  const int64_t node_size = host != nullptr && hdr_node_size(host) > 0 ? hdr_node_size(host) : 1;
  const int64_t size = inspect_file_size(command_engine(), set.index_file);
  return (size < 0 ? INT64_C(0x100000000) : size) / node_size + 1;
}

bool read_node(int16_t key, int32_t position, InspectNode& node) {
  if (int16_t e = inspect_read_node(command_engine(), key, position, node)) {
    print_error("the index node at %d cannot be read (error %d)", position, e);
    return false;
  }
  return true;
}

// Down the leftmost path to the first leaf.
bool first_leaf(int16_t key, int32_t root, int64_t& budget, InspectNode& node) {
  int32_t position = root;
  for (;;) {
    if (--budget < 0) {
      print_error("the walk down the index met more nodes than the file holds (a loop)");
      return false;
    }
    if (!read_node(key, position, node)) return false;
    if (node.buffer.header.leaf == 1) return true;
    if (node.buffer.header.entry_count == 0) {
      print_error("the index node at %d is above the leaves but has no entries", position);
      return false;
    }
    if (int16_t fault = inspect_entry_pointer(command_engine(), node, 1, &position); fault != 0 || position == 0) {
      print_error("the first entry of the index node at %d names no child (fault %d)",
                  node.buffer.node_position, fault);
      return false;
    }
  }
}

// Reads the record at position and adds it unless it is deleted (and
// deleted ones are not wanted). False on a record that cannot be read.
bool add_record(const UserSet& set, int32_t position, bool with_deleted, Listing& listing) {
  static uint8_t record[UINT16_MAX];
  if (int16_t e = inspect_read_record(command_engine(), set.data_file, position, record)) {
    print_error("the record at %d cannot be read (error %d)", position, e);
    return false;
  }
  const UserFields u = user_fields(record);
  if (!u.deleted || with_deleted) listing.add(u, position);
  return true;
}

bool list_in_index_order(const UserSet& set, int index, Listing& listing) {
  static InspectNode node;
  const int16_t key = set.key_number(index);
  const int32_t root = hdr_root(inspect_header(command_engine(), key));
  if (root == 0) return true;  // an empty index
  int64_t budget = node_limit(set);
  if (!first_leaf(key, root, budget, node)) return false;
  for (;;) {
    const int32_t at = node.buffer.node_position;
    for (int n = 1; n <= node.buffer.header.entry_count; ++n) {
      int32_t position = 0;
      if (int16_t fault = inspect_entry_pointer(command_engine(), node, n, &position)) {
        print_error("entry %d of the leaf at %d cannot be decoded (fault %d)", n, at, fault);
        return false;
      }
      if (!add_record(set, position, false, listing)) return false;
    }
    const int32_t next = static_cast<int32_t>(node.buffer.header.right_sibling);
    if (next == 0) return true;
    if (--budget < 0) {
      print_error("the leaves' sibling chain is longer than the file holds (a loop)");
      return false;
    }
    if (!read_node(key, next, node)) return false;
  }
}

// Every record slot from the first to the data file's logical end, read in
// large pieces.
bool list_in_file_order(const UserSet& set, Listing& listing) {
  constexpr int kPerRead = UINT16_MAX / kUserRecordLength;
  static uint8_t piece[kPerRead * kUserRecordLength];
  const int64_t end = static_cast<int64_t>(hdr_logical_end(inspect_header(command_engine(), set.data_file))) + 1;
  for (int64_t at = kFirstRecord; at + kUserRecordLength <= end;) {
    const int64_t whole = (end - at) / kUserRecordLength;
    const int count = whole < kPerRead ? static_cast<int>(whole) : kPerRead;
    const auto length = static_cast<uint16_t>(count * kUserRecordLength);
    if (int16_t e = inspect_read_bytes(command_engine(), set.data_file, static_cast<int32_t>(at), piece, length)) {
      print_error("the records at %lld cannot be read (error %d)", static_cast<long long>(at), e);
      return false;
    }
    for (int k = 0; k < count; ++k) {
      listing.add(user_fields(piece + k * kUserRecordLength),
                  static_cast<int32_t>(at + k * kUserRecordLength));
    }
    at += length;
  }
  return true;
}

}  // namespace

int users_command(const Arguments& args) {
  ParsedOptions options;
  int status = kExitUsage;
  if (!parse_command_line("users", args, kUsersOptions, 1, &options, &status)) return status;
  const bool csv = options.has("--csv");
  const bool all = options.has("--all");
  if (csv && options.has("--json")) return usage_error("users", "--csv and --json exclude each other");
  if (all && options.has("--index")) return usage_error("users", "--all lists in file order, not an index's");
  const int index = find_user_index(options.value("--index", "user_index"));
  if (index < 0) return usage_error("users", "no index named " + options.value("--index"));

  UserSet set;
  if (!open_user_set(options.operands[0], &set)) return kExitUsage;
  Output out(options.has("--json"));
  if (hdr_record_length(inspect_header(command_engine(), set.data_file)) != kUserRecordLength) {
    print_error("%s.DAT holds records of %d bytes, not user records of %d",
                set.base.c_str(), hdr_record_length(inspect_header(command_engine(), set.data_file)),
                kUserRecordLength);
    close_user_set();
    return kExitUsage;
  }
  if (out.json()) {
    out.document()["base"] = set.base;
    out.document()["order"] = all ? "file" : user_index_name(index);
  }
  Listing listing(out, csv);
  const bool listed = all ? list_in_file_order(set, listing)
                          : list_in_index_order(set, index, listing);
  if (csv) listing.flush();
  close_user_set();
  if (out.json()) out.document()["count"] = listing.count();
  return out.finish(listed ? kExitDone : kExitUsage);
}

}  // namespace inspect
