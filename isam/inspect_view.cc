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

inline namespace TOBRAX_ENGINE_VARIANT {

namespace {

constexpr uint16_t kInspectMode = read_only | permanent;

FileControl* open_slot(int16_t file_number) {
  if (file_controls == nullptr || file_number < 0 || file_number >= file_count) return nullptr;
  FileControl& slot = file_controls[file_number];
  return slot.status == kSlotOpen ? &slot : nullptr;
}

}  // namespace

int16_t inspect_open_set(IsamFileDef& def) {
  def.data_mode = kInspectMode;
  def.index_mode = kInspectMode;
  file_open_handles_read_only(true);
  const int16_t result = isam_open_set(def);
  file_open_handles_read_only(false);
  return result;
}

void inspect_run_read_only(bool on) {
  file_open_handles_read_only(on);
  isam_fatal_silence(on);
}

const uint8_t* inspect_header(int16_t file_number) {
  const FileControl* slot = open_slot(file_number);
  return slot == nullptr ? nullptr : slot->header;
}

int16_t inspect_read_header(int16_t file_number, uint8_t* header) {
  FileControl* slot = open_slot(file_number);
  if (slot == nullptr) return file_set_error(error::not_open);
  const int32_t position = static_cast<int32_t>(hdr_member_number(slot->header)) * kHeaderSize;
  return file_transfer(kTransferRead, file_host(*slot), position, header, kHeaderSize);
}

const uint8_t* inspect_host_header(int16_t file_number) {
  FileControl* slot = open_slot(file_number);
  return slot == nullptr ? nullptr : file_host(*slot).header;
}

int64_t inspect_file_size(int16_t file_number) {
  FileControl* slot = open_slot(file_number);
  if (slot == nullptr) return -1;
  return host::file_size(file_host(*slot).os_handle);
}

int16_t inspect_read_node(int16_t key_number, int32_t position, InspectNode& node) {
  FileControl* index = open_slot(key_number);
  if (index == nullptr) return file_set_error(error::not_open);
  if (hdr_node_size(file_host(*index).header) + kImageSpare > kInspectImageSize) {
    return file_set_error(error::node_size);
  }
  node.buffer.image = node.image;
  node.buffer.key_area = node.image + kNodeHeaderSize;
  node.buffer.node_stamp = 0;
  return node_load(*index, position, node.buffer);
}

int16_t inspect_entry_key(InspectNode& node, int n, const uint8_t** key) {
  return node_entry_key_checked(node.buffer, n, key);
}

int16_t inspect_entry_pointer(InspectNode& node, int n, int32_t* position) {
  return node_pointer_checked(node.buffer, n, position);
}

int16_t inspect_high_key(InspectNode& node, const uint8_t** key) {
  return node_high_key_checked(node.buffer, key);
}

int inspect_entry_end(const InspectNode& node) {
  return node.buffer.entry_offset + node.buffer.entry_size;
}

int inspect_first_entry_lead(const InspectNode& node) {
  return node_first_entry_lead(node.buffer);
}

bool inspect_key_type_known(int16_t key_number) {
  const FileControl* index = open_slot(key_number);
  return index != nullptr && key_type_known(hdr_key_type(index->header));
}

int16_t inspect_key_compare(int16_t key_number, const uint8_t* a, const uint8_t* b) {
  FileControl* index = open_slot(key_number);
  return index == nullptr ? 0 : key_compare(a, b, *index);
}

int16_t inspect_build_key(int16_t key_number, const uint8_t* record, uint8_t* key,
                          int32_t position) {
  return key_build(key_number, record, key, position);
}

int16_t inspect_read_record(int16_t data_file, int32_t position, uint8_t* record) {
  return data_read(data_file, position, record);
}

int16_t inspect_read_bytes(int16_t file_number, int32_t position, uint8_t* buffer,
                           uint16_t length) {
  FileControl* slot = open_slot(file_number);
  if (slot == nullptr) return file_set_error(error::not_open);
  if (length == 0) return 0;  // a transfer of 0 would mean the record length
  return file_transfer(kTransferRead, file_host(*slot), position, buffer, length);
}

}  // inline namespace TOBRAX_ENGINE_VARIANT
