// The lookup explained over one engine build: the program's own
// configuration readers, file-set definitions, open and caller lookup, run
// with every file read-only and the engine's search observed node by node.
// Built once over TOBRAXM's engine (explain_lookup_multi) and once over
// TOBRAXS's (explain_lookup_single).
#include <cstring>

#include "app/bbs_records.h"
#include "app/build_variant.h"
#include "app/caller_lookup.h"
#include "app/user_file_set.h"
#include "isam/engine_state.h"
#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "isam/search_trace.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/lookup_report.h"

#if TOBRAX_SHARED_ACCESS
#define EXPLAIN_LOOKUP explain_lookup_multi
#else
#define EXPLAIN_LOOKUP explain_lookup_single
#endif

namespace inspect {

namespace {

constexpr uint8_t kDeletedMark = 0xFF;
constexpr size_t kNameKeyLength = 32;

std::string bytes_of(const uint8_t* bytes, size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

void note_file(LookupReport& r, const char* role, const std::string& dos_path) {
  r.files.push_back({role, host::explain_dos_path(dos_path)});
}

void record_visit(void* context, const SearchStep& step) {
  auto& r = *static_cast<LookupReport*>(context);
  NodeVisit v;
  v.position = step.node_position;
  v.leaf = step.leaf;
  v.entry_count = step.entry_count;
  v.result = step.result;
  v.next = step.next;
  if (step.entry_key != nullptr) {
    const int length = hdr_key_length(file_controls[tobrax::user_index_no].header);
    v.entry_key = bytes_of(step.entry_key, static_cast<size_t>(length));
  }
  if (v.leaf && v.result > 0) r.record_position = v.next;
  r.visits.push_back(std::move(v));
}

LookupStep step_of(tobrax::OpenStep step) {
  switch (step) {
    case tobrax::OpenStep::start: return LookupStep::engine_start;
    case tobrax::OpenStep::lock_probe: return LookupStep::lock_probe;
    case tobrax::OpenStep::lock_open: return LookupStep::lock_open;
    case tobrax::OpenStep::user_open: return LookupStep::user_open;
    case tobrax::OpenStep::done: break;
  }
  return LookupStep::done;
}

// Reads the configuration records as the program does; false when one
// cannot be opened.
bool read_configuration(const std::string& node_dir, LookupReport& r) {
  note_file(r, "QORBBS.CNF", node_dir + "\\QORBBS.CNF");
  if (int16_t e = tobrax::load_bbs_config(node_dir.c_str())) {
    r.failed = LookupStep::bbs_config;
    r.config_error = e;
    return false;
  }
  const uint8_t* cnf = tobrax::bbs_config.bytes;
  r.user_file_name = tobrax::record_text(cnf, tobrax::kBbsConfigSize, tobrax::kUserFileNameOffset);
  r.data_directory = tobrax::record_text(cnf, tobrax::kBbsConfigSize, tobrax::kDataDirectoryOffset);
  r.data_dir = tobrax::data_dir;
  r.user_file_path = tobrax::user_file_path;
  note_file(r, "QORMENU.CNF", node_dir + "\\QORMENU.CNF");
  if (int16_t e = tobrax::load_menu_config(node_dir.c_str())) {
    r.failed = LookupStep::menu_config;
    r.config_error = e;
    return false;
  }
  r.caller_name = tobrax::caller_name;
  return true;
}

// Why the record the search found was refused, as far as reading it again
// shows (exact only while nobody changes the files).
void check_record_again(LookupReport& r) {
  static uint8_t record[tobrax::kUserRecordBufferSize];
  const int16_t data_file = tobrax::user_file_no;
  if (inspect_read_record(data_file, r.record_position, record) != 0) return;
  r.checks.read = true;
  r.checks.deleted = record[0] == kDeletedMark;
  if (!tobrax::kMultiNodeBuild) return;
  uint8_t key[kMaxKeyLength] = {};
  inspect_build_key(tobrax::user_index_no, record, key, r.record_position);
  r.checks.key_checked = true;
  r.checks.rebuilt_key = bytes_of(key, kNameKeyLength);
  r.checks.key_matches = inspect_key_compare(tobrax::user_index_no, key, tobrax::name_key) == 0;
}

// The keys next to where the name key would lie in the leaf the search
// ended in, read again through the inside view.
void note_neighbours(LookupReport& r) {
  static InspectNode leaf;
  const int16_t key_number = tobrax::user_index_no;
  if (inspect_read_node(key_number, r.visits.back().position, leaf) != 0) return;
  for (int n = 1; n <= leaf.buffer.header.entry_count; ++n) {
    const uint8_t* key = nullptr;
    if (inspect_entry_key(leaf, n, &key) != 0) return;
    if (inspect_key_compare(key_number, key, tobrax::name_key) > 0) {
      r.key_above = bytes_of(key, kNameKeyLength);
      return;
    }
    r.key_below = bytes_of(key, kNameKeyLength);
  }
}

void look_up(LookupReport& r) {
  r.user_file_no = tobrax::user_file_no;
  r.user_index_no = tobrax::user_index_no;
  const SearchTrace trace{record_visit, &r};
  search_trace = &trace;
  tobrax::look_up_caller();
  search_trace = nullptr;
  r.isam_error = isam_error;
  r.isam_error_file = isam_error_file;
  r.file_error = file_error;
  r.found = isam_error == 0;
  if (r.record_position != 0) check_record_again(r);
  if (!r.found && r.record_position == 0 && !r.visits.empty() && r.visits.back().leaf) {
    note_neighbours(r);
  }
  if (!r.found) {
    r.failed = r.record_position != 0 ? LookupStep::record : LookupStep::search;
  }
}

// reached: the step under way, for a fatal stop to name.
void open_and_look_up(LookupReport& r, LookupStep& reached) {
  tobrax::OpenStep step = tobrax::OpenStep::start;
  reached = LookupStep::engine_start;
  const int16_t failed = tobrax::open_file_sets(&step);
  reached = failed != 0 ? step_of(step) : LookupStep::search;
  if (failed != 0) {
    r.failed = step_of(step);
    r.isam_error = isam_error;
    r.isam_error_file = isam_error_file;
    r.file_error = file_error;
    return;
  }
  look_up(r);
}

}  // namespace

void EXPLAIN_LOOKUP(const std::string& node_dir, LookupReport& r) {
  r = LookupReport{};
  r.program = tobrax::kMultiNodeBuild ? "TOBRAXM" : "TOBRAXS";
  r.multi_node = tobrax::kMultiNodeBuild;
  r.node_dir = node_dir;
  if (!read_configuration(node_dir, r)) return;
  if (tobrax::kMultiNodeBuild) {
    r.lock_file_path = tobrax::data_dir + "\\DUMMYLOK";
    note_file(r, "lock data file", r.lock_file_path + ".DAT");
  }
  note_file(r, "user data file", r.user_file_path + ".DAT");
  note_file(r, "user index file", r.user_file_path + ".IDX");
  LookupStep reached = LookupStep::engine_start;
  inspect_run_read_only(true);
  engine_stops_return = true;
  try {
    open_and_look_up(r, reached);
  } catch (const EngineStop& stop) {
    search_trace = nullptr;
    r.fatal = stop.code;
    r.found = false;
    r.failed = reached == LookupStep::search && r.record_position != 0 ? LookupStep::record
                                                                        : reached;
  }
  engine_stops_return = false;
  if (r.user_index_no >= 0) {
    // The root as the index header holds it after the search (TOBRAXM reads
    // the header again for it), and the key the search was given.
    r.root = hdr_root(file_controls[r.user_index_no].header);
    r.name_key = bytes_of(tobrax::name_key, kNameKeyLength);
  }
  r.from = tobrax::caller_from();
  r.calls = tobrax::caller_calls();
  (void)isam_close_all();
  inspect_run_read_only(false);
}

}  // namespace inspect
