// Opening and closing file sets: the run of file numbers a set takes, opening
// its data and index files, the per-index tables, unwinding a failed open,
// and close-everything.
#include "isam/file_set.h"

#include <cstring>

#include "isam/error_codes.h"
#include "isam/fatal_codes.h"
#include "isam/file_header.h"
#include "isam/file_layer.h"
#include "isam/node_pool.h"

namespace {

constexpr int16_t kSetOpenMark = 3;
constexpr int16_t kFileTypeVariable = 2;
constexpr uint16_t kVariableLengthMode = 0x04;
constexpr int kExtensionLength = 4;  // ".DAT", ".IDX"
constexpr int kMaxBaseName = kPathSize - 1 - kExtensionLength;  // 59

// Slots first .. first + extra lie inside the table and are all free.
bool run_is_free(Engine& e, int first, int extra) {
  if (extra < 0) extra = 0;
  for (int f = first; f <= first + extra; ++f) {
    if (f < 0 || f >= e.file_count || e.file_controls[f].status != kSlotFree) {
      return false;
    }
  }
  return true;
}

// Length of text, but counting no further than limit + 1.
int bounded_length(const char* text, int limit) {
  int n = 0;
  while (n <= limit && text[n] != '\0') ++n;
  return n;
}

void build_path(char* path, const char* base, int length, const char* ext) {
  std::memcpy(path, base, static_cast<size_t>(length));
  std::memcpy(path + length, ext, kExtensionLength + 1);
}

bool copy_path(char* into, const char* path) {
  const int length = bounded_length(path, kPathSize - 1);
  if (length > kPathSize - 1) return false;
  std::memcpy(into, path, static_cast<size_t>(length) + 1);
  return true;
}

int16_t unwind(Engine& e, IsamFileDef& def, int16_t n) {
  e.set_open[n] = 0;
  e.set_open[n + 1] = 0;
  def.assigned_number = -1;
  file_close(e, n);
  file_close(e, static_cast<int16_t>(n + 1));
  return e.isam_error;
}

// Closes the slot's handle after a failure; the failure's code stands.
int16_t close_keeping_error(Engine& e, FileControl& slot) {
  const int16_t error = e.file_error;
  file_close_handle(slot);
  return error;
}

void mark_open(Engine& e, int16_t f, int count) {
  for (int j = 0; j <= count; ++j) {
    FileControl& slot = e.file_controls[f + j];
    slot.own_number = static_cast<int16_t>(f + j);
    if (j > 0) slot.os_handle = -1;
    slot.status = kSlotOpen;
    slot.current_node = 0;
    slot.current_slot = 0;
  }
}

// Writes back and empties every buffer that holds a node of file f.
int16_t release_buffers(Engine& e, const FileControl& slot, int16_t f, int count) {
  for (int b = 0; b < e.buffer_count; ++b) {
    NodeBuffer& buffer = e.node_buffers[b];
    if (buffer.node_file < f || buffer.node_file > f + count) continue;
    if (buffer.changed == kBufferChanged) {
      if (hdr_update_flag(slot.header) == 0) {
        // Dropped first, so that the shut-down the stop runs does not meet
        // the same buffer again.
        buffer.node_file = -1;
        buffer.changed = kBufferClean;
        isam_fatal(e, fatal::changed_buffer_flag_clear);
      }
      if (node_write_back(e, buffer) != 0) return e.file_error;
    }
    buffer.node_file = -1;
  }
  return 0;
}

// A nonzero flag can only have come in with a re-read, set by another
// program; on a file shared with others its header on disk is left alone.
bool leaves_flag_alone(Engine& e, const FileControl& slot) {
  return e.shared_access && (hdr_mode(slot.header) & shared) != 0;
}

}  // namespace

int16_t isam_choose_number(Engine& e, IsamFileDef& def) {
  def.assigned_number = -1;
  int first = 0;
  int last = e.file_count - def.index_count - 3;
  if (last >= e.file_count) last = e.file_count - 1;  // a negative index count
  if (def.file_number >= 0) first = last = def.file_number;
  for (int s = first; s <= last; ++s) {
    if (run_is_free(e, s, def.index_count)) return static_cast<int16_t>(s);
  }
  const int after_last = last >= first ? last + 1 : 0;
  isam_set_error(e, error::numbers_busy, static_cast<int16_t>(after_last));
  return -error::numbers_busy;
}

int16_t isam_open_set(Engine& e, IsamFileDef& def) {
  e.isam_error = 0;
  const int16_t n = isam_choose_number(e, def);
  if (n < 0) return error::numbers_busy;
  // A negative count is refused like one above the limit.
  if (def.index_count < 0 || def.index_count > kMaxIndexes) {
    return isam_set_error(e, error::too_many_indexes, n);
  }
  // The path holds 63 characters: a longer name would lose its extension.
  const int length =
      def.base_name == nullptr ? kMaxBaseName + 1
                               : bounded_length(def.base_name, kMaxBaseName);
  if (length > kMaxBaseName) {
    return isam_set_error(e, file_set_error(e, error::open_refused), n);
  }
  char path[kPathSize];
  build_path(path, def.base_name, length, ".DAT");
  if (int16_t c = file_open(e, n, path, def.data_mode)) return isam_set_error(e, c, n);

  if (def.index_count > 0) {
    const auto x = static_cast<int16_t>(n + 1);
    build_path(path, def.base_name, length, ".IDX");
    if (int16_t c = file_open(e, x, path, def.index_mode)) {
      file_close(e, n);
      return isam_set_error(e, c, x);
    }
    if (hdr_member_count(e.file_controls[x].header) != def.index_count - 1) {
      isam_set_error(e, error::index_count, n);
      return unwind(e, def, n);
    }
    e.set_open[x] = kSetOpenMark;
  }
  e.set_open[n] = kSetOpenMark;
  e.field_names[n] = {def.first_field_name, def.last_field_name};
  def.assigned_number = n;
  for (int16_t i = 0; i < def.index_count; ++i) {
    if (isam_setup_index(e, i, def) != 0) return unwind(e, def, n);
  }
  if (def.index_count < kMaxIndexes) e.index_list[n][def.index_count] = -1;
  return 0;
}

int16_t isam_setup_index(Engine& e, int16_t i, IsamFileDef& def) {
  const int16_t n = def.assigned_number;
  const auto k = static_cast<int16_t>(n + 1 + i);
  const IsamIndexDef& x = def.indexes[i];
  // A negative count is refused like one above the limit.
  if (x.segment_count < 0 || x.segment_count > kMaxSegments) {
    return isam_set_error(e, error::too_many_segments, k);
  }
  e.index_list[n][i] = k;
  e.index_owner[k] = n;
  e.key_fill[k] = static_cast<uint8_t>(x.fill_byte & 0xFF);
  e.key_null_check[k] = x.null_key_check;
  e.key_var_segment[k] = 0;

  int rest = x.key_length;
  for (int s = 0; s < x.segment_count; ++s) {
    const KeySegment& seg = x.segments[s];
    e.segment_offset[k][s] = seg.offset;
    e.segment_length[k][s] = seg.length;
    e.segment_mode[k][s] = seg.mode;
    rest -= seg.length;
    const int kind = seg.mode & 0x0F;
    if (kind == 3) {
      e.file_controls[n].serial_offset = static_cast<int16_t>(seg.offset + 1);
    }
    if (kind == 4 || kind == 5) e.key_var_segment[k] = 1;
  }
  const int suffix = x.duplicates == 1 ? 4 : 0;
  if (rest != suffix) return isam_set_error(e, error::definition_key_length, k);
  if (x.segment_count < kMaxSegments) e.segment_offset[k][x.segment_count] = -1;
  e.index_names[k] = {x.index_name, x.spare_word};
  return 0;
}

int16_t file_open(Engine& e, int16_t f, const char* path, uint16_t mode) {
  e.file_error = 0;
  if (f < 0 || f >= e.file_count) return file_set_error(e, error::outside_table);
  FileControl& slot = e.file_controls[f];
  if (slot.status != kSlotFree) return file_set_error(e, error::numbers_busy);
  if ((mode & shared) != 0 && (mode & read_only) != 0) {
    mode = static_cast<uint16_t>(mode & ~shared);
  }
  if (!copy_path(slot.path, path)) return file_set_error(e, error::open_refused);

  slot.os_handle = file_open_handle(e, slot, mode);
  if (slot.os_handle < 0) return file_set_error(e, error::open_refused);
  if (hdr_read(e, slot) != 0 || hdr_check(e, slot) != 0) return close_keeping_error(e, slot);

  if (hdr_file_type(slot.header) == kFileTypeVariable) {
    mode = static_cast<uint16_t>(mode | kVariableLengthMode);
  }
  if (mode != hdr_mode(slot.header)) {
    hdr_set_mode(slot.header, mode);
    // Only the mode word goes to disk: the rest of the header block may have
    // changed there since it was read, even on a single-node BBS, where the
    // BBS keeps running beside this program. With nothing else writing, the
    // bytes on disk are those a write of the whole block would give.
    if ((mode & read_only) == 0 && hdr_write_mode(e, slot) != 0) {
      return close_keeping_error(e, slot);
    }
  }
  slot.own_number = f;
  slot.serial_offset = 0;
  // The member slots were found free when the headers were read into them.
  mark_open(e, f, hdr_member_count(slot.header));
  return 0;
}

int16_t file_close(Engine& e, int16_t f) {
  e.file_error = 0;
  if (f < 0 || f >= e.file_count) return file_set_error(e, error::outside_table);
  FileControl& slot = e.file_controls[f];
  if (slot.status == kSlotFree) return file_set_error(e, error::not_open);
  if (hdr_member_number(slot.header) > 0) return file_set_error(e, error::member_numbering);

  const int count = hdr_member_count(slot.header);
  if (hdr_file_type(slot.header) != 0 && release_buffers(e, slot, f, count) != 0) {
    return e.file_error;
  }
  for (int j = 0; j <= count; ++j) e.file_controls[f + j].status = kSlotFree;

  if (hdr_update_flag(slot.header) != 0 && !leaves_flag_alone(e, slot)) {
    hdr_set_update_flag(slot.header, 0);
    // The handle is closed even when the write-back fails.
    if (hdr_write(e, slot) != 0) return close_keeping_error(e, slot);
  }
  if (file_close_handle(slot) != 0) return file_set_error(e, error::close_failed);
  return 0;
}

int16_t isam_close_all(Engine& e) {
  if (e.file_controls == nullptr) {
    e.file_error = 0;
    return 0;
  }
  e.isam_error = 0;
  int16_t result = 0;
  for (int16_t i = 0; i < e.file_count; ++i) {
    if (e.set_open[i] == 0) continue;
    if (file_close(e, i) == 0) {
      e.set_open[i] = 0;
      e.current_record[i] = 0;
    } else if (result == 0) {
      result = isam_set_error(e, e.file_error, i);
    }
  }
  file_stop(e);
  return result;
}
