// The engine-wide state, start-up, the two error channels and the fatal stop.
//
// Start-up sizes every table once: the node buffer table, the file table and
// one block holding the node image of every buffer. All three come zero-filled
// from isam_alloc; nothing else is allocated until isam_close_all frees them.
#include <cstdio>
#include <cstdlib>

#include "host/process.h"
#include "isam/engine_state.h"
#include "isam/error_codes.h"
#include "isam/fatal_codes.h"
#include "isam/node_format.h"

inline namespace TOBRAX_ENGINE_VARIANT {

int16_t file_error = 0;
int16_t isam_error = 0;
int16_t isam_error_file = 0;

FileControl* file_controls = nullptr;
int16_t file_count = 0;
NodeBuffer* node_buffers = nullptr;
int16_t buffer_count = 0;
uint8_t* node_area = nullptr;
int16_t node_sectors = 0;
uint16_t expected_magic = 0;
uint16_t node_clock = 0;

int16_t set_open[kMaxSlots];
int32_t current_record[kMaxSlots];
int16_t index_owner[kMaxSlots];
int16_t index_list[kMaxSlots][kMaxIndexes];
uint8_t key_fill[kMaxSlots];
int16_t key_null_check[kMaxSlots];
int16_t key_var_segment[kMaxSlots];
int16_t segment_offset[kMaxSlots][kMaxSegments];
int16_t segment_length[kMaxSlots][kMaxSegments];
int16_t segment_mode[kMaxSlots][kMaxSegments];
IndexName index_names[kMaxSlots];
FieldNames field_names[kMaxSlots];

namespace {

constexpr int kAllocLimit = 0xFFFF;  // every block must fit a 16-bit size
bool fatal_message_shown = true;
constexpr char kFourteenBells[] = "\a\a\a\a\a\a\a\a\a\a\a\a\a\a";
static_assert(sizeof kFourteenBells == 14 + 1);

void init_buffers(int16_t bufs, int image_size) {
  for (int i = 0; i < bufs; ++i) {
    NodeBuffer& b = node_buffers[i];
    b.node_file = -1;
    b.changed = kBufferClean;
    b.node_stamp = 0;
    b.image = node_area + i * image_size;
    b.key_area = b.image + kNodeHeaderSize;
  }
}

void init_file_controls(int16_t slots) {
  for (int i = 0; i < slots; ++i) file_controls[i].status = kSlotFree;
}

}  // namespace

void* isam_alloc(int16_t count, int16_t size) {
  if (count == 0 || size == 0) {
    count = 1;
    size = 1;
  }
  if (count < 0 || size < 0) return nullptr;
  const long bytes = static_cast<long>(count) * size;
  if (bytes > kAllocLimit) return nullptr;
  return std::calloc(static_cast<size_t>(bytes), 1);
}

void isam_free(void* block) { std::free(block); }

int16_t file_set_error(int16_t code) {
  file_error = code;
  return code;
}

int16_t isam_set_error(int16_t code, int16_t file) {
  isam_error = code;
  isam_error_file = file;
  return code;
}

int16_t file_start(int16_t bufs, int16_t slots, int16_t sect) {
  expected_magic = kExpectedMagic;
  file_error = 0;
  if (bufs < 3 || sect < 1 || slots < 0) return file_set_error(error::start_arguments);
  if (file_controls != nullptr) return file_set_error(error::already_started);

  // An image size that does not fit the 16-bit size of one block fails the
  // allocation like any product that overflows.
  const int image_size = sect * kSectorSize + kImageSpare;
  if (image_size > INT16_MAX) return file_set_error(error::start_allocation);
  const auto image = static_cast<int16_t>(image_size);

  node_buffers = static_cast<NodeBuffer*>(
      isam_alloc(bufs, static_cast<int16_t>(sizeof(NodeBuffer))));
  if (node_buffers != nullptr) {
    file_controls = static_cast<FileControl*>(
        isam_alloc(slots, static_cast<int16_t>(sizeof(FileControl))));
  }
  if (file_controls != nullptr) {
    node_area = static_cast<uint8_t*>(isam_alloc(bufs, image));
  }
  if (node_area == nullptr) {
    file_stop();
    return file_set_error(error::start_allocation);
  }

  buffer_count = bufs;
  file_count = slots;
  node_sectors = sect;
  node_clock = 0;
  init_buffers(bufs, image_size);
  init_file_controls(slots);
  return 0;
}

void file_stop() {
  isam_free(node_area);
  isam_free(file_controls);
  isam_free(node_buffers);
  node_area = nullptr;
  file_controls = nullptr;
  node_buffers = nullptr;
  file_count = 0;
  buffer_count = 0;
}

int16_t isam_start(int16_t bufs, int16_t files, int16_t sect) {
  isam_error = 0;
  if (files > kMaxSlots) return isam_set_error(error::too_many_files, 0);
  if (files > kMaxFilesAsked) return isam_set_error(error::slots_exceeded, 0);
  const auto slots = static_cast<int16_t>(files + 3);
  if (file_start(bufs, slots, sect) != 0) return isam_set_error(file_error, 0);
  for (int f = 0; f < slots; ++f) {
    set_open[f] = 0;
    current_record[f] = 0;
    index_owner[f] = -1;
    index_list[f][0] = -1;
  }
  return 0;
}

void isam_fatal_silence(bool on) { fatal_message_shown = !on; }

void isam_fatal(int16_t code) {
  if (fatal_message_shown) {
    char text[sizeof fatal::message + 8];
    std::snprintf(text, sizeof text, fatal::message, code);
    host::console_printf("\n%s\n%s", text, kFourteenBells);
  }
  fatal_notice_hook(code, "Fatal");
  fatal_exit_hook(code);
}

}  // inline namespace TOBRAX_ENGINE_VARIANT
