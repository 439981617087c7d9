#include "app/user_file_set.h"

#include <cstdio>

#include "app/bbs_records.h"
#include "app/messages.h"
#include "host/file_io.h"
#include "host/process.h"
#include "isam/engine_state.h"

namespace tobrax {

namespace {

constexpr uint16_t kUserRecordLength = 414;
constexpr uint16_t kLockRecordLength = 128;
constexpr uint16_t kExtendSize = 4096;

// 0x10 and 0x20 are stored in the headers by the open and tested nowhere.
constexpr uint16_t kSharedUserFileMode = shared | permanent;
constexpr uint16_t kSingleUserFileMode = permanent | 0x10 | 0x20;
constexpr uint16_t kLockFileMode = shared | permanent;

// Segment kinds used here: 0 bytes as stored, 2 upper-cased, 3 the serial
// number, 0x18 a signed integer ordered from high to low.
constexpr int16_t kAsStored = 0;
constexpr int16_t kUpperCase = 2;
constexpr int16_t kSerialNumber = 3;
constexpr int16_t kIntegerDescending = 0x18;

// The start-up fits the engine record's own storage.
static_assert(kNodeBuffers <= kTableBuffers);
static_assert(kNodeBuffers * (kNodeSectors * kSectorSize + kImageSpare) <= kTableAreaBytes);
static_assert(kFiles + 3 <= kMaxSlots);

}  // namespace

const KeySegment user_index_segments[2] = {{16, 16, kAsStored},
                                           {0, 16, kAsStored}};
const KeySegment level_index_segments[2] = {{102, 2, kIntegerDescending},
                                            {16, 16, kAsStored}};
const KeySegment handle_index_segments[1] = {{32, 15, kUpperCase}};
const KeySegment sequence_idx_segments[1] = {{104, 4, kSerialNumber}};

// user_index: last then first, unique. level_index: level from high to low,
// then last; duplicates allowed, so 4 bytes of record position end the key.
const IsamIndexDef user_indexes[kUserIndexCount] = {
    {.key_length = 32, .spare_word = 0, .duplicates = 0, .null_key_check = 1,
     .fill_byte = 0x20, .segment_count = 2, .segments = user_index_segments,
     .index_name = "user_index"},
    {.key_length = 22, .spare_word = 0, .duplicates = 1, .null_key_check = 1,
     .fill_byte = 0x20, .segment_count = 2, .segments = level_index_segments,
     .index_name = "level_index"},
    {.key_length = 15, .spare_word = 0, .duplicates = 0, .null_key_check = 1,
     .fill_byte = 0x20, .segment_count = 1, .segments = handle_index_segments,
     .index_name = "handle_index"},
    {.key_length = 4, .spare_word = 0, .duplicates = 0, .null_key_check = 0,
     .fill_byte = 0, .segment_count = 1, .segments = sequence_idx_segments,
     .index_name = "sequence_idx"},
};

// DUMMYLOK: a data file of 128-byte records without indexes, always file 0.
IsamFileDef lock_file_def = {
    .base_name = nullptr, .file_number = 0, .record_length = kLockRecordLength,
    .data_extend_size = 0, .data_mode = kLockFileMode, .index_count = 0,
    .index_extend_size = 0, .index_mode = 0, .indexes = nullptr,
    .first_field_name = "delflag", .last_field_name = "delflag",
    .assigned_number = 0};

IsamFileDef user_file_def = {
    .base_name = nullptr, .file_number = -1, .record_length = kUserRecordLength,
    .data_extend_size = kExtendSize, .data_mode = kSingleUserFileMode,
    .index_count = kUserIndexCount, .index_extend_size = kExtendSize,
    .index_mode = kSingleUserFileMode, .indexes = user_indexes,
    .first_field_name = "first", .last_field_name = "fmes",
    .assigned_number = -1};

std::string lock_file_path;
int16_t user_file_no = 0;
int16_t user_index_no = 0;

int16_t probe_lock_file(const char* path) {
  int error = 0;
  int handle = host::open_existing(path, host::Access::read_only,
                                   host::Sharing::deny_none, &error);
  if (handle >= 0) {
    (void)host::close_file(handle);
    return 0;
  }
  return error == host::kAccessDenied ? 0 : 1;
}

namespace {

// TOBRAXM: the lock file set must be there and acceptable before the user
// file set is opened; once open it is never read.
//
// DUMMYLOK.DAT is probed before the engine opens it: a probe that fails
// stops the open with the error variables as start-up left them. The probe
// is taken only when the engine's open has failed: an open that succeeds
// met a file the probe passes, and when the probe fails after a failed open,
// the error variables and the definition are put back to what they held
// before that open, so every outcome is the one of probing first.
int16_t open_lock_file_set(Engine& e, OpenStep& step) {
  lock_file_path = data_dir + "\\DUMMYLOK";
  lock_file_def.base_name = lock_file_path.c_str();
  const int16_t file_error = e.file_error;
  const int16_t isam_error = e.isam_error;
  const int16_t isam_error_file = e.isam_error_file;
  const int16_t assigned_number = lock_file_def.assigned_number;
  step = OpenStep::lock_open;
  if (isam_open_set(e, lock_file_def) == 0) {
    return 0;
  }
  if (probe_lock_file((lock_file_path + ".DAT").c_str()) != 0) {
    step = OpenStep::lock_probe;
    e.file_error = file_error;
    e.isam_error = isam_error;
    e.isam_error_file = isam_error_file;
    lock_file_def.assigned_number = assigned_number;
  }
  return 1;
}

int16_t open_in_steps(Engine& e, OpenStep& step) {
  step = OpenStep::start;
  if (isam_start(e, kNodeBuffers, kFiles, kNodeSectors) != 0) {
    return 1;
  }
  if (e.shared_access && open_lock_file_set(e, step) != 0) {
    return 1;
  }
  step = OpenStep::user_open;
  user_file_def.base_name = user_file_path.c_str();
  user_file_def.data_mode = user_file_def.index_mode = user_file_mode(e);
  if (isam_open_set(e, user_file_def) != 0) {
    return 1;
  }
  step = OpenStep::done;
  user_file_no = user_file_def.assigned_number;
  user_index_no = static_cast<int16_t>(user_file_no + 1);
  return 0;
}

}  // namespace

uint16_t user_file_mode(const Engine& e) {
  return e.shared_access ? kSharedUserFileMode : kSingleUserFileMode;
}

int16_t open_file_sets(Engine& e, OpenStep* failed) {
  OpenStep step = OpenStep::start;
  const int16_t result = open_in_steps(e, step);
  if (failed != nullptr) {
    *failed = step;
  }
  return result;
}

int16_t open_user_file_set(Engine& e) {
  if (open_file_sets(e, nullptr) != 0) {
    char text[sizeof kFilesNotOpenedMessage + 12];
    std::snprintf(text, sizeof text, kFilesNotOpenedMessage, e.isam_error, e.isam_error_file);
    host::console_printf("\n\n\a%s\n\n", text);
    return 1;
  }
  return 0;
}

}  // namespace tobrax
