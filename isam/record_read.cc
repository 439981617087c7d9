// The exact-match retrieval: search the index, then read the data record at
// the position found into the caller's buffer and check it.
//
// The buffer is written only by the record transfer. It stays untouched when
// the search finds nothing or the read fails before the transfer, and it holds
// the record when the record is then rejected (deleted, or in the
// shared-access build carrying another key than the one searched for).
#include "isam/record_read.h"

#include <algorithm>
#include <cstring>

#include "isam/error_codes.h"
#include "isam/file_header.h"
#include "isam/file_layer.h"
#include "isam/header_format.h"
#include "isam/key_build.h"
#include "isam/key_search.h"

namespace {

constexpr uint8_t kDeletedMark = 0xFF;
constexpr int16_t kFixedLengthFile = 0;

bool valid_number(int16_t number) { return number >= 0 && number < kMaxSlots; }

// The shared-access build keeps the key it is looking for, to check the record
// read against it: another program may have changed the record since the
// index was read.
void remember_target_key(Engine& e, int16_t key_number, const uint8_t* key) {
  FileControl* index = file_get(e, key_number);
  if (index == nullptr) return;  // the search reports the error
  const int length = std::clamp<int>(hdr_key_length(index->header), 0, kMaxKeyLength);
  std::memcpy(e.target_key, key, static_cast<size_t>(length));
}

bool is_deleted(const uint8_t* record, const FileControl& data) {
  return record[0] == kDeletedMark && hdr_file_type(data.header) == kFixedLengthFile;
}

// Shared-access build: the record's key, built again, must still equal the key
// searched for. An index with a field of the variable-length part is not
// checked (that part is not read).
bool key_still_matches(Engine& e, int16_t key_number, const uint8_t* record, int32_t position) {
  if (!valid_number(key_number) || e.key_var_segment[key_number] != 0) return true;
  FileControl* index = file_get(e, key_number);
  if (index == nullptr) return true;
  uint8_t work_key[kMaxKeyLength] = {};
  key_build(e, key_number, record, work_key, position);
  return key_compare(e, work_key, e.target_key, *index) == 0;
}

}  // namespace

int16_t isam_retrieve_exact(Engine& e, int16_t key_number, const uint8_t* key, uint8_t* record) {
  if (e.shared_access) remember_target_key(e, key_number, key);
  const int32_t position = key_search_exact(e, key_number, key);
  return isam_read_found(e, key_number, position, record);
}

int16_t isam_read_found(Engine& e, int16_t key_number, int32_t position, uint8_t* record) {
  if (position == 0) {
    return isam_set_error(e, e.file_error != 0 ? e.file_error : error::not_found, key_number);
  }
  const int16_t data_file = valid_number(key_number) ? e.index_owner[key_number] : -1;
  return isam_read_at(e, data_file, key_number, position, record);
}

int16_t isam_read_at(Engine& e, int16_t data_file, int16_t key_number, int32_t position,
                     uint8_t* record) {
  if (data_read(e, data_file, position, record) != 0) {
    return isam_set_error(e, e.file_error, data_file);
  }
  const FileControl& data = e.file_controls[data_file];  // data_read fetched it
  if (is_deleted(record, data)) {
    return isam_set_error(e, e.shared_access ? error::record_changed : error::record_deleted,
                          data_file);
  }
  if (e.shared_access && key_number != data_file &&
      !key_still_matches(e, key_number, record, position)) {
    return isam_set_error(e, error::record_changed, data_file);
  }
  e.current_record[data_file] = position;
  return isam_set_error(e, 0, 0);
}

int16_t data_read(Engine& e, int16_t data_file, int32_t position, uint8_t* record) {
  e.file_error = 0;
  FileControl* fc = file_get(e, data_file);
  if (fc == nullptr) return e.file_error;
  if (data_check_position(e, *fc, position) != 0) return e.file_error;
  if (record == nullptr) return file_set_error(e, error::no_record_buffer);
  return file_transfer(e, kTransferRead, *fc, position, record, hdr_record_length(fc->header));
}

int16_t data_check_position(Engine& e, FileControl& fc, int32_t position) {
  if (position == 0) return file_set_error(e, error::zero_position);
  if (position <= hdr_logical_end(fc.header)) return 0;
  if (e.shared_access) {
    // Another program may have added records since the header was read.
    if (hdr_read(e, file_host(e, fc)) != 0) return e.file_error;
    if (position <= hdr_logical_end(fc.header)) return 0;
  }
  return file_set_error(e, error::beyond_end);
}
