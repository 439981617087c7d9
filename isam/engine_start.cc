// The engine record made fresh, start-up, the two error channels and the fatal stop.
//
// Start-up sizes every table once: the node buffer table, the file table and
// one block holding the node image of every buffer. All three are handed out
// of the record's own storage (EngineTables), zero-filled, under the 16-bit
// size rule of isam_alloc; isam_close_all takes them back. Nothing is
// allocated at any time.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/process.h"
#include "isam/engine_state.h"
#include "isam/error_codes.h"
#include "isam/fatal_codes.h"
#include "isam/node_format.h"

namespace {

constexpr int kAllocLimit = 0xFFFF;  // every block must fit a 16-bit size
constexpr char kFourteenBells[] = "\a\a\a\a\a\a\a\a\a\a\a\a\a\a";
static_assert(sizeof kFourteenBells == 14 + 1);

void init_buffers(Engine& e, int16_t bufs, int image_size) {
  for (int i = 0; i < bufs; ++i) {
    NodeBuffer& b = e.node_buffers[i];
    b.node_file = -1;
    b.changed = kBufferClean;
    b.node_stamp = 0;
    b.image = e.node_area + i * image_size;
    b.key_area = b.image + kNodeHeaderSize;
  }
}

void init_file_controls(Engine& e, int16_t slots) {
  for (int i = 0; i < slots; ++i) e.file_controls[i].status = kSlotFree;
}

// The bytes of count blocks of size bytes, or -1 when the product does not
// fit a 16-bit size.
long block_bytes(int16_t count, int16_t size) {
  if (count < 0 || size < 0) return -1;
  const long bytes = static_cast<long>(count) * size;
  return bytes > kAllocLimit ? -1 : bytes;
}

// Takes the storage's tables for a start-up of bufs buffers of image bytes
// each and slots file slots, zero-filled, in the order of the allocations
// they stand for: buffer table, file table, node images. False when one of
// them does not fit; nothing is then handed out.
bool take_tables(Engine& e, int16_t bufs, int16_t slots, int16_t image) {
  const long buffer_bytes = block_bytes(bufs, static_cast<int16_t>(sizeof(NodeBuffer)));
  if (buffer_bytes < 0 || bufs > kTableBuffers) return false;
  const long control_bytes = block_bytes(slots, static_cast<int16_t>(sizeof(FileControl)));
  if (control_bytes < 0 || slots > kMaxSlots) return false;
  const long area_bytes = block_bytes(bufs, image);
  if (area_bytes < 0 || area_bytes > kTableAreaBytes) return false;

  EngineTables& t = e.tables;
  if (e.tables_handed_out) {
    std::memset(t.buffers, 0, sizeof t.buffers);
    std::memset(t.controls, 0, sizeof t.controls);
    std::memset(t.area, 0, sizeof t.area);
  }
  e.tables_handed_out = true;
  e.node_buffers = t.buffers;
  e.file_controls = t.controls;
  e.node_area = t.area;
  return true;
}

}  // namespace

void engine_init(Engine& e, EngineVariant variant, const FatalHooks& hooks) {
  static_cast<EngineState&>(e) = EngineState{};
  e.shared_access = variant == EngineVariant::shared_access;
  e.fatal = hooks;
}

void* isam_alloc(int16_t count, int16_t size) {
  if (count == 0 || size == 0) {
    count = 1;
    size = 1;
  }
  const long bytes = block_bytes(count, size);
  if (bytes < 0) return nullptr;
  return std::calloc(static_cast<size_t>(bytes), 1);
}

void isam_free(void* block) { std::free(block); }

int16_t file_set_error(Engine& e, int16_t code) {
  e.file_error = code;
  return code;
}

int16_t isam_set_error(Engine& e, int16_t code, int16_t file) {
  e.isam_error = code;
  e.isam_error_file = file;
  return code;
}

int16_t file_start(Engine& e, int16_t bufs, int16_t slots, int16_t sect) {
  e.expected_magic = kExpectedMagic;
  e.file_error = 0;
  if (bufs < 3 || sect < 1 || slots < 0) return file_set_error(e, error::start_arguments);
  if (e.file_controls != nullptr) return file_set_error(e, error::already_started);

  // An image size that does not fit the 16-bit size of one block fails the
  // allocation like any product that overflows.
  const int image_size = sect * kSectorSize + kImageSpare;
  if (image_size > INT16_MAX) return file_set_error(e, error::start_allocation);
  const auto image = static_cast<int16_t>(image_size);

  if (!take_tables(e, bufs, slots, image)) return file_set_error(e, error::start_allocation);

  e.buffer_count = bufs;
  e.file_count = slots;
  e.node_sectors = sect;
  e.node_clock = 0;
  init_buffers(e, bufs, image_size);
  init_file_controls(e, slots);
  return 0;
}

void file_stop(Engine& e) {
  // The storage goes back to the record; the next start-up clears it.
  e.node_area = nullptr;
  e.file_controls = nullptr;
  e.node_buffers = nullptr;
  e.file_count = 0;
  e.buffer_count = 0;
}

int16_t isam_start(Engine& e, int16_t bufs, int16_t files, int16_t sect) {
  e.isam_error = 0;
  if (files > kMaxSlots) return isam_set_error(e, error::too_many_files, 0);
  if (files > kMaxFilesAsked) return isam_set_error(e, error::slots_exceeded, 0);
  const auto slots = static_cast<int16_t>(files + 3);
  if (file_start(e, bufs, slots, sect) != 0) return isam_set_error(e, e.file_error, 0);
  for (int f = 0; f < slots; ++f) {
    e.set_open[f] = 0;
    e.current_record[f] = 0;
    e.index_owner[f] = -1;
    e.index_list[f][0] = -1;
  }
  return 0;
}

void isam_fatal(Engine& e, int16_t code) {
  if (!e.fatal_silent) {
    char text[sizeof fatal::message + 8];
    std::snprintf(text, sizeof text, fatal::message, code);
    host::console_printf("\n%s\n%s", text, kFourteenBells);
  }
  if (e.fatal.notice != nullptr) e.fatal.notice(e.fatal.context, code, "Fatal");
  e.fatal.stop(e.fatal.context, code);
  // A stop hook must not return: the engine's state is past trusting.
  std::abort();
}
