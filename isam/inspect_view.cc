// The inspection tool's read-only view inside the engine.
#include "isam/inspect_view.h"

#include "host/file_io.h"
#include "isam/error_codes.h"
#include "isam/file_layer.h"
#include "isam/file_set.h"
#include "isam/header_format.h"
#include "isam/key_build.h"
#include "isam/key_search.h"
#include "isam/node_entries.h"
#include "isam/node_format.h"
#include "isam/node_pool.h"
#include "isam/record_read.h"

namespace {

// Turns the inspection tool's requests into calls of the engine's own file, node, key and record
// routines. Requests that need a slot get it from open_slot, and those that touch the disk go on
// to the physical host file, since an index member has no file of its own. A node must first be
// read into the caller's InspectNode, because the entry calls decode from that buffer and share
// its cursor.
constexpr uint16_t kInspectMode = read_only | permanent;

// The table and the range are tested before indexing: with file_count 5, only 0 to 4 reach the
// array. A slot in range but not open also gives null, so callers need a single test.
FileControl* open_slot(Engine& e, int16_t file_number) {
  if (e.file_controls == nullptr || file_number < 0 || file_number >= e.file_count) return nullptr;
  FileControl& slot = e.file_controls[file_number];
  return slot.status == kSlotOpen ? &slot : nullptr;
}

}  // namespace

// Overwrites both modes in the caller's def and leaves them so. The read-only switch ends off
// whether or not the open succeeded, and whatever it was before.
int16_t inspect_open_set(Engine& e, IsamFileDef& def) {
  def.data_mode = kInspectMode;
  def.index_mode = kInspectMode;
  file_open_handles_read_only(e, true);
  const int16_t result = isam_open_set(e, def);
  file_open_handles_read_only(e, false);
  return result;
}

void inspect_run_read_only(Engine& e, bool on) {
  file_open_handles_read_only(e, on);
  e.fatal_silent = on;
}

const uint8_t* inspect_header(Engine& e, int16_t file_number) {
  const FileControl* slot = open_slot(e, file_number);
  return slot == nullptr ? nullptr : slot->header;
}

int16_t inspect_read_header(Engine& e, int16_t file_number, uint8_t* header) {
  FileControl* slot = open_slot(e, file_number);
  if (slot == nullptr) return file_set_error(e, error::not_open);
  // Member 3 has its header at 3 * 64 = 192; a file's own header has number 0 and so lies at 0.
  const int32_t position = static_cast<int32_t>(hdr_member_number(slot->header)) * kHeaderSize;
  return file_transfer(e, kTransferRead, file_host(e, *slot), position, header, kHeaderSize);
}

const uint8_t* inspect_host_header(Engine& e, int16_t file_number) {
  FileControl* slot = open_slot(e, file_number);
  return slot == nullptr ? nullptr : file_host(e, *slot).header;
}

int64_t inspect_file_size(Engine& e, int16_t file_number) {
  FileControl* slot = open_slot(e, file_number);
  if (slot == nullptr) return -1;
  return host::file_size(file_host(e, *slot).os_handle);
}

int16_t inspect_read_node(Engine& e, int16_t key_number, int32_t position, InspectNode& node) {
  FileControl* index = open_slot(e, key_number);
  if (index == nullptr) return file_set_error(e, error::not_open);
  // Checked before the load so that a large node cannot run past the image array: 4096 just fits,
  // 4097 is refused.
  if (hdr_node_size(file_host(e, *index).header) + kImageSpare > kInspectImageSize) {
    return file_set_error(e, error::node_size);
  }
  // These pointers lead into the same InspectNode, so a copy of the struct would still refer to
  // the original's bytes.
  node.buffer.image = node.image;
  node.buffer.key_area = node.image + kNodeHeaderSize;
  node.buffer.node_stamp = 0;
  return node_load(e, *index, position, node.buffer);
}

int16_t inspect_entry_key(Engine& e, InspectNode& node, int n, const uint8_t** key) {
  return node_entry_key_checked(e, node.buffer, n, key);
}

int16_t inspect_entry_pointer(Engine& e, InspectNode& node, int n, int32_t* position) {
  return node_pointer_checked(e, node.buffer, n, position);
}

int16_t inspect_high_key(Engine& e, InspectNode& node, const uint8_t** key) {
  return node_high_key_checked(e, node.buffer, key);
}

int inspect_entry_end(const InspectNode& node) {
  return node.buffer.entry_offset + node.buffer.entry_size;
}

int inspect_first_entry_lead(Engine& e, const InspectNode& node) {
  return node_first_entry_lead(e, node.buffer);
}

bool inspect_key_type_known(Engine& e, int16_t key_number) {
  const FileControl* index = open_slot(e, key_number);
  return index != nullptr && key_type_known(hdr_key_type(index->header));
}

// A file number that is not open gives 0, the same as equal keys, so check it beforehand.
int16_t inspect_key_compare(Engine& e, int16_t key_number, const uint8_t* a, const uint8_t* b) {
  FileControl* index = open_slot(e, key_number);
  return index == nullptr ? 0 : key_compare(e, a, b, *index);
}

// A key_number outside the slot table also gives 0, not just a null key.
int16_t inspect_build_key(Engine& e, int16_t key_number, const uint8_t* record, uint8_t* key,
                          int32_t position) {
  return key_build(e, key_number, record, key, position);
}

int16_t inspect_read_record(Engine& e, int16_t data_file, int32_t position, uint8_t* record) {
  return data_read(e, data_file, position, record);
}

// For a member, position 0 is the index file's first byte, not the member's header.
int16_t inspect_read_bytes(Engine& e, int16_t file_number, int32_t position, uint8_t* buffer,
                           uint16_t length) {
  FileControl* slot = open_slot(e, file_number);
  if (slot == nullptr) return file_set_error(e, error::not_open);
  if (length == 0) return 0;  // a transfer of 0 would mean the record length
  return file_transfer(e, kTransferRead, file_host(e, *slot), position, buffer, length);
}
