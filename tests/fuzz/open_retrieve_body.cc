/*
 * Runs one engine lookup over files cut from the input and turns a broken promise into a text in
 * the outcome. open_and_retrieve drives it: the input is split and written out, the lookup runs
 * and may leave by a FatalStop, the engine is shut down, and only then are handles, files, record
 * buffer and fatal number checked. The engine, the key and the record buffer are static and shared
 * by the iterations, so each call sets them up anew and two calls must not overlap.
 */
#include "tests/fuzz/open_retrieve_body.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/user_file_set.h"
#include "isam/engine_state.h"
#include "isam/isam.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/scratch_files.h"
#include "tests/support/os_env.h"
#include "tests/support/test_hooks.h"
#include "tools/userset_builder.h"

namespace fuzz {

namespace {

// The generator's start-up figures.
constexpr int16_t kNodeBuffers = 12;
constexpr int16_t kFiles = 9;
constexpr int16_t kNodeSectors = 8;

// The length in the data file's header is a 16-bit word, so it can reach this size but not pass
// it; check_record_tail relies on that when it subtracts.
constexpr size_t kRecordBufferSize = 65535;  // the generator's user_record
constexpr uint8_t kUntouched = 0xA5;
constexpr size_t kModeWordAt = 8;
constexpr size_t kRecordLengthAt = 4;

// A stop with a number not listed here fails the iteration, so a new fatal number in the engine
// needs its entry.
constexpr int16_t kFatalNumbers[] = {206, 207, 208, 209, 210, 214, 215, 222,
                                     226, 230, 231, 232, 233, 237, 238, 239};

uint8_t record[kRecordBufferSize];
uint8_t key[kMaxKey];
Engine engine;

struct Paths {
  std::string base;  // U, the user file set
  std::string dat;
  std::string idx;
  std::string lock_base;
  std::string lock;
};

// Built once and kept for the life of the process, so the c_str() pointers placed in the file
// definitions stay valid while the engine uses them.
const Paths& paths() {
  static const Paths p = [] {
    const std::string& dir = scratch_dir();
    return Paths{dir + "/U", dir + "/U.DAT", dir + "/U.IDX", dir + "/DUMMYLOK",
                 dir + "/DUMMYLOK.DAT"};
  }();
  return p;
}

// Keeps the first problem only: a later one is often just a consequence of it.
void fail(RetrieveOutcome& out, const std::string& problem) {
  if (out.problem.empty()) out.problem = problem;
}

// The lock set carries the mode TOBRAXM opens it with, so no open rewrites it.
bool write_lock_set() {
  tools::LockSetOptions lock;
  lock.mode = static_cast<uint16_t>(shared | permanent);
  return tools::build_lock_set(scratch_dir(), lock).empty();
}

// Reads engine.shared_access, so engine_init must have run. The files are written afresh for each
// iteration, which keeps one input's changes from reaching the next.
bool lay_down(const SetInput& in, RetrieveOutcome& out) {
  const bool lock = !engine.shared_access || write_lock_set();
  if (!lock || !write_bytes(paths().dat, in.dat) || !write_bytes(paths().idx, in.idx)) {
    fail(out, "cannot write the scratch files");
    return false;
  }
  return true;
}

// Opens def; on failure records the result and checks the unwinding.
bool open_set(IsamFileDef& def, RetrieveOutcome& out) {
  const int16_t result = isam_open_set(engine, def);
  if (result == 0) return true;
  out.open = result;
  if (def.assigned_number != -1) fail(out, "a failed open left assigned_number set");
  return false;
}

// Returns at the first step that fails, leaving retrieve at -1. Nothing is closed here, on a
// return or on a fatal stop; shut_down does that for every way out.
void run_lookup(RetrieveOutcome& out) {
  if (isam_start(engine, kNodeBuffers, kFiles, kNodeSectors) != 0) {
    fail(out, "the engine did not start");
    return;
  }
  if (engine.shared_access) {
    // A copy, so that pointing base_name at the scratch directory leaves the shared definition as
    // it is.
    IsamFileDef lock = tobrax::lock_file_def;
    lock.base_name = paths().lock_base.c_str();
    if (!open_set(lock, out)) return;
  }
  IsamFileDef users = tobrax::user_file_def;
  users.base_name = paths().base.c_str();
  // Set before the open so that any other value found after a failure was put there by the engine.
  users.assigned_number = -1;
  users.data_mode = users.index_mode = tobrax::user_file_mode(engine);
  if (!open_set(users, out)) return;
  // The index is searched under the number after the data file's own: a set opened as 3 is
  // searched as 4.
  out.retrieve = isam_retrieve_exact(engine, static_cast<int16_t>(users.assigned_number + 1), key, record);
}

// isam_close_all must stop the engine even after a fatal stop left the search
// half done; a fatal stop inside it is itself a fault.
void shut_down(RetrieveOutcome& out) {
  // The second attempt runs only after a fatal stop in the first. The iteration has failed by
  // then, but the next one still needs a stopped engine.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)isam_close_all(engine);
      break;
    } catch (const FatalStop& stop) {
      fail(out, "fatal stop " + std::to_string(stop.code) + " inside isam_close_all");
    }
  }
  if (engine.file_controls != nullptr) fail(out, "the engine is still started after isam_close_all");
}

// Files the process holds open: every handle the engine opens through the
// host holds one. -1 where the system does not list them.
long open_descriptors() { return test_support::open_file_count(); }

void check_no_handle_open(long descriptors_before, RetrieveOutcome& out) {
  // Compares with the count taken before the engine started, so handles the process held already
  // do not matter.
  if (descriptors_before >= 0 && open_descriptors() != descriptors_before) {
    fail(out, "a file handle stayed open after isam_close_all");
  }
}

// Bounds are clipped to before's size only, so the caller must have found both sizes equal. A
// range that starts at or past the end counts as the same: in a 6-byte file the part from offset
// 10 is empty.
bool same_range(Piece before, const Bytes& after, size_t from, size_t to) {
  to = std::min(to, before.size());
  return from >= to || std::memcmp(before.data() + from, after.data() + from, to - from) == 0;
}

// The size comparison comes first because same_range reads after within before's bounds. Bytes 8
// and 9 are left out.
bool same_but_mode_word(Piece before, const Bytes& after) {
  return before.size() == after.size() && same_range(before, after, 0, kModeWordAt) &&
         same_range(before, after, kModeWordAt + 2, before.size());
}

void check_files(const SetInput& in, RetrieveOutcome& out) {
  if (!same_but_mode_word(in.dat, read_bytes(paths().dat))) fail(out, "the data file changed");
  if (!same_but_mode_word(in.idx, read_bytes(paths().idx))) fail(out, "the index file changed");
}

void check_record_tail(const SetInput& in, RetrieveOutcome& out) {
  size_t length = 0;
  if (in.dat.size() >= kRecordLengthAt + 2) {
    // Low byte first: 0x9E at offset 4 and 0x01 at offset 5 give 414. A data file under 6 bytes
    // leaves the length at 0, and then no byte of the buffer may have changed.
    length = static_cast<size_t>(in.dat[kRecordLengthAt] | in.dat[kRecordLengthAt + 1] << 8);
  }
  static uint8_t untouched[kRecordBufferSize];
  // The static array starts as zeros, so its first byte tells whether the pattern has been filled
  // in; that happens once per process.
  if (untouched[0] != kUntouched) std::memset(untouched, kUntouched, sizeof untouched);
  if (std::memcmp(record + length, untouched, kRecordBufferSize - length) != 0) {
    fail(out, "the record buffer was written past the record length");
  }
}

void check_fatal_number(RetrieveOutcome& out) {
  if (out.fatal == 0) return;
  if (std::find(std::begin(kFatalNumbers), std::end(kFatalNumbers), out.fatal) ==
      std::end(kFatalNumbers)) {
    fail(out, "unknown fatal number " + std::to_string(out.fatal));
  }
}

}  // namespace

RetrieveOutcome open_and_retrieve(EngineVariant variant, const uint8_t* data, size_t size) {
  engine_init(engine, variant, test_fatal_hooks());
  RetrieveOutcome out;
  const SetInput in = split_set_input(data, size);
  // The engine has not been started yet, so there is nothing to shut down.
  if (!lay_down(in, out)) return out;
  std::memset(record, kUntouched, sizeof record);
  // Clears the whole key, or a short key would be followed by the tail of an earlier, longer one.
  std::memset(key, 0, sizeof key);
  std::copy(in.key.begin(), in.key.end(), key);
  const long descriptors = open_descriptors();

  try {
    run_lookup(out);
  } catch (const FatalStop& stop) {
    out.fatal = stop.code;
  }
  // Must come before the checks: handles the engine still held would be counted as left open.
  shut_down(out);
  check_no_handle_open(descriptors, out);
  check_files(in, out);
  check_record_tail(in, out);
  check_fatal_number(out);
  return out;
}

// Points into the static buffer, which the next open_and_retrieve overwrites; bytes the engine did
// not write hold the fill pattern.
const uint8_t* last_record() { return record; }

}  // namespace fuzz
