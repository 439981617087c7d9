// The physical file layer: handles, the file table lookup and positioned
// transfers with a per-handle position cache.
#include "isam/file_layer.h"

#include "host/file_io.h"
#include "isam/error_codes.h"
#include "isam/fatal_codes.h"

namespace {

constexpr int32_t kPositionUnknown = -1;

struct OpenChoice {
  host::Access access;
  host::Sharing sharing;
};

OpenChoice choose_access(Engine& e, uint16_t mode) {
  if (e.handles_read_only) return {host::Access::read_only, host::Sharing::deny_none};
  if (!e.shared_access) {
    return {host::Access::read_write, host::Sharing::compatibility};
  }
  if ((mode & shared) != 0) {
    return {host::Access::read_write, host::Sharing::deny_none};
  }
  if ((mode & read_only) != 0) {
    return {host::Access::read_only, host::Sharing::deny_write};
  }
  return {host::Access::read_write, host::Sharing::deny_read_write};
}

// Where the handle stands after moving length bytes on from position; a
// position past the 32-bit range is as good as unknown.
int32_t advanced(int32_t position, uint16_t length) {
  const int64_t next = static_cast<int64_t>(position) + length;
  return next > INT32_MAX ? kPositionUnknown : static_cast<int32_t>(next);
}

}  // namespace

// Every handle stays open from the file's open to its close; a file opened
// without `permanent` is kept open the same way.
int16_t file_open_handle(Engine& e, FileControl& slot, uint16_t mode) {
  slot.cached_position = 0;
  const OpenChoice choice = choose_access(e, mode);
  int error = 0;
  const int handle =
      host::open_existing(slot.path, choice.access, choice.sharing, &error);
  if (handle < 0) return -1;
  if (handle > INT16_MAX) {  // the slot keeps handles in 16 bits
    host::close_file(handle);
    return -1;
  }
  return static_cast<int16_t>(handle);
}

void file_open_handles_read_only(Engine& e, bool on) { e.handles_read_only = on; }

int16_t file_close_handle(FileControl& slot) {
  return host::close_file(slot.os_handle) == 0 ? 0 : -1;
}

FileControl* file_get(Engine& e, int16_t number) {
  e.file_error = 0;
  if (e.file_count == 0) {
    file_set_error(e, error::not_started);
    return nullptr;
  }
  if (number < 0 || number >= e.file_count) {
    e.file_error = error::outside_table;
    return nullptr;
  }
  FileControl& slot = e.file_controls[number];
  switch (slot.status) {
    case kSlotOpen:
      return &slot;
    case kSlotFree:
      e.file_error = error::not_open;
      return nullptr;
    default:
      isam_fatal(e, fatal::unknown_slot_status);
  }
}

int16_t file_seek(FileControl& slot, int32_t position) {
  // A negative position is refused before the cache is consulted: it would
  // otherwise match the "unknown" mark and skip the seek.
  if (position < 0) {
    slot.cached_position = position;
    return error::seek_failed;
  }
  if (slot.cached_position == position) return 0;
  slot.cached_position = position;
  if (host::seek_file(slot.os_handle, position) != 0) return error::seek_failed;
  return 0;
}

int16_t file_transfer(Engine& e, int direction, FileControl& slot, int32_t position,
                      uint8_t* buffer, uint16_t length) {
  // The inspection tool's engine never writes: a write the program would
  // make (the mode word at an open) is skipped as if it had been made.
  if (direction != kTransferRead && e.handles_read_only) return 0;
  if (file_seek(slot, position) != 0) return file_set_error(e, error::seek_failed);
  if (length == 0) length = hdr_record_length(slot.header);
  const long moved = direction == kTransferRead
                         ? host::read_file(slot.os_handle, buffer, length)
                         : host::write_file(slot.os_handle, buffer, length);
  if (moved != static_cast<long>(length)) {
    slot.cached_position = kPositionUnknown;
    return file_set_error(e, direction == kTransferRead ? error::short_read
                                                            : error::short_write);
  }
  slot.cached_position = advanced(slot.cached_position, length);
  return 0;
}

int16_t file_slot_number(Engine& e, const FileControl& slot) {
  return static_cast<int16_t>(&slot - e.file_controls);
}

FileControl& file_host(Engine& e, FileControl& slot) {
  const int host = file_slot_number(e, slot) - hdr_member_number(slot.header);
  // The open and every re-read keep each member number equal to the
  // member's place, so the host lies inside the table.
  if (host < 0 || host >= e.file_count) return slot;
  return e.file_controls[host];
}
