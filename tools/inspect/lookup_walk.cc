// The lookup explained over either engine variant: the program's own
// configuration readers, file-set definitions, open and caller lookup, run
// over an engine record of the variant with every file read-only and the
// search observed node by node.
//
// A fatal stop of that engine comes back here by a jump (std::longjmp) to
// where the lookup began. The engine's frames, and the program's frames the
// jump crosses, hold plain records only (nothing to destroy): the jump
// drops them as the program's own stop drops them when the process ends, no
// exception runs through them, and the engine record, left as the stop
// found it, is then shut down by isam_close_all as the program's stop does.
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "app/bbs_records.h"
#include "app/caller_lookup.h"
#include "app/user_file_set.h"
#include "host/file_io.h"
#include "isam/engine_state.h"
#include "isam/error_codes.h"
#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "isam/search_trace.h"
#include "tools/inspect/lookup_report.h"
#include "tools/terminal_text.h"

namespace inspect {

namespace {

constexpr uint8_t kDeletedMark = 0xFF;
constexpr size_t kNameKeyLength = 32;
// The engine's longest base name: its 64-byte path less ".DAT" and the NUL.
constexpr size_t kMaxBaseName = 59;

std::string bytes_of(const uint8_t* bytes, size_t n) {
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

void note_file(LookupReport& r, const char* role, const std::string& dos_path) {
  r.files.push_back({role, host::explain_dos_path(dos_path)});
}

// The observer's context: the report, and the engine for the key length.
struct Walk {
  LookupReport& report;
  const Engine& engine;
};

void record_visit(void* context, const SearchStep& step) {
  const Walk& walk = *static_cast<const Walk*>(context);
  LookupReport& r = walk.report;
  NodeVisit v;
  v.position = step.node_position;
  v.leaf = step.leaf;
  v.entry_count = step.entry_count;
  v.result = step.result;
  v.next = step.next;
  if (step.entry_key != nullptr) {
    const int length = hdr_key_length(walk.engine.file_controls[tobrax::user_index_no].header);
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
void check_record_again(Engine& e, LookupReport& r) {
  static uint8_t record[tobrax::kUserRecordBufferSize];
  const int16_t data_file = tobrax::user_file_no;
  if (inspect_read_record(e, data_file, r.record_position, record) != 0) return;
  r.checks.read = true;
  r.checks.deleted = record[0] == kDeletedMark;
  if (!e.shared_access) return;
  uint8_t key[kMaxKeyLength] = {};
  inspect_build_key(e, tobrax::user_index_no, record, key, r.record_position);
  r.checks.key_checked = true;
  r.checks.rebuilt_key = bytes_of(key, kNameKeyLength);
  r.checks.key_matches = inspect_key_compare(e, tobrax::user_index_no, key, tobrax::name_key) == 0;
}

// The keys next to where the name key would lie in the leaf the search
// ended in, read again through the inside view.
void note_neighbours(Engine& e, LookupReport& r) {
  static InspectNode leaf;
  const int16_t key_number = tobrax::user_index_no;
  if (inspect_read_node(e, key_number, r.visits.back().position, leaf) != 0) return;
  for (int n = 1; n <= leaf.buffer.header.entry_count; ++n) {
    const uint8_t* key = nullptr;
    if (inspect_entry_key(e, leaf, n, &key) != 0) return;
    if (inspect_key_compare(e, key_number, key, tobrax::name_key) > 0) {
      r.key_above = bytes_of(key, kNameKeyLength);
      return;
    }
    r.key_below = bytes_of(key, kNameKeyLength);
  }
}

void look_up(Engine& e, LookupReport& r) {
  r.user_file_no = tobrax::user_file_no;
  r.user_index_no = tobrax::user_index_no;
  Walk walk{r, e};
  const SearchTrace trace{record_visit, &walk};
  e.search_trace = &trace;
  tobrax::look_up_caller(e);
  e.search_trace = nullptr;
  r.isam_error = e.isam_error;
  r.isam_error_file = e.isam_error_file;
  r.file_error = e.file_error;
  r.found = e.isam_error == 0;
  if (r.record_position != 0) check_record_again(e, r);
  if (!r.found && r.record_position == 0 && !r.visits.empty() && r.visits.back().leaf) {
    note_neighbours(e, r);
  }
  if (!r.found) {
    r.failed = r.record_position != 0 ? LookupStep::record : LookupStep::search;
  }
}

// reached: the step under way, for a fatal stop to name.
void open_and_look_up(Engine& e, LookupReport& r, LookupStep& reached) {
  tobrax::OpenStep step = tobrax::OpenStep::start;
  reached = LookupStep::engine_start;
  const int16_t failed = tobrax::open_file_sets(e, &step);
  reached = failed != 0 ? step_of(step) : LookupStep::search;
  if (failed != 0) {
    r.failed = step_of(step);
    r.isam_error = e.isam_error;
    r.isam_error_file = e.isam_error_file;
    r.file_error = e.file_error;
    return;
  }
  look_up(e, r);
}

// Where a fatal stop of the lookup's engine jumps back to.
struct StopPoint {
  std::jmp_buf jump;
  int16_t code;
};

void stop_lookup(void* point, int16_t code) {
  auto& stop = *static_cast<StopPoint*>(point);
  stop.code = code;
  std::longjmp(stop.jump, 1);
}

// The open and the lookup; the fatal stop's number when the engine stopped,
// else 0.
int16_t run_until_stopped(Engine& e, StopPoint& stop, LookupReport& r, LookupStep& reached) {
  if (setjmp(stop.jump) != 0) return stop.code;
  open_and_look_up(e, r, reached);
  return 0;
}

// Which file of the sets an open refused (error 12), and why: the base name
// over the programs' 59 characters, or the file's own open, made again
// read-only as the lookup makes it.
std::string why_unopened(const LookupReport& r) {
  const int data_number = r.multi_node ? 1 : 0;
  const bool lock = r.failed == LookupStep::lock_open;
  const std::string base = lock ? r.lock_file_path : r.user_file_path;
  if (base.size() > kMaxBaseName) {
    return "the base name " + tools::journal_escaped(base) + " has " +
           std::to_string(base.size()) + " characters, over the " +
           std::to_string(kMaxBaseName) +
           " the programs allow (a shorter data directory in QORBBS.CNF, or a drive mapped "
           "nearer the files)";
  }
  const char* role = lock ? "lock data file"
                     : r.isam_error_file == data_number ? "user data file"
                                                        : "user index file";
  for (const NamedFile& f : r.files) {
    if (f.role != role || f.path.error != 0) continue;
    int error = 0;
    const int handle = host::open_existing(f.path.resolved.c_str(), host::Access::read_only,
                                           host::Sharing::deny_none, &error);
    if (handle >= 0) {
      host::close_file(handle);
      return "";
    }
    const int code = error == host::kAccessDenied ? EACCES
                     : error == host::kTooManyOpen ? EMFILE
                                                   : ENOENT;
    return std::string("the ") + role + " " + tools::journal_escaped(f.path.dos_path) + " (" +
           tools::journal_escaped(f.path.resolved) + ") cannot be opened: " +
           std::strerror(code) + " (DOS error " + std::to_string(error) + ")" +
           (error == host::kAccessDenied
                ? "; give the account that runs the node read and write access to it"
                : "");
  }
  return "";
}

}  // namespace

void explain_lookup(EngineVariant variant, const std::string& node_dir, LookupReport& r) {
  // As in the program, the record lives as long as the process.
  static Engine engine;
  static StopPoint stop;
  Engine& e = engine;
  engine_init(e, variant, FatalHooks{nullptr, stop_lookup, &stop});
  r = LookupReport{};
  r.program = e.shared_access ? "TOBRAXM" : "TOBRAXS";
  r.multi_node = e.shared_access;
  r.node_dir = node_dir;
  if (!read_configuration(node_dir, r)) return;
  if (e.shared_access) {
    r.lock_file_path = tobrax::data_dir + "\\DUMMYLOK";
    note_file(r, "lock data file", r.lock_file_path + ".DAT");
  }
  note_file(r, "user data file", r.user_file_path + ".DAT");
  note_file(r, "user index file", r.user_file_path + ".IDX");
  LookupStep reached = LookupStep::engine_start;
  inspect_run_read_only(e, true);
  if (const int16_t stopped = run_until_stopped(e, stop, r, reached)) {
    e.search_trace = nullptr;
    r.fatal = stopped;
    r.found = false;
    r.failed = reached == LookupStep::search && r.record_position != 0 ? LookupStep::record
                                                                        : reached;
  }
  if ((r.failed == LookupStep::lock_open || r.failed == LookupStep::user_open) &&
      r.isam_error == error::open_refused) {
    r.unopened = why_unopened(r);
  }
  if (r.user_index_no >= 0) {
    // The root as the index header holds it after the search (TOBRAXM reads
    // the header again for it), and the key the search was given.
    r.root = hdr_root(e.file_controls[r.user_index_no].header);
    r.name_key = bytes_of(tobrax::name_key, kNameKeyLength);
  }
  r.from = tobrax::caller_from();
  r.calls = tobrax::caller_calls();
  (void)isam_close_all(e);
  inspect_run_read_only(e, false);
}

}  // namespace inspect
