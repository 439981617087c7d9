// The engine's state, one record that every engine operation receives: the
// file table, the node buffer pool, the per-file-number tables and the
// scratch space of the operations. engine_init makes a record fresh, of one
// of the two variants, with its fatal-stop hooks; isam_start sizes the
// tables once, zero-filled, and isam_close_all releases them. The tables'
// storage is the record's own (EngineTables), so an engine record lives in
// static storage, where it starts zero; nothing is allocated at any time.
#pragma once

#include <cstdint>

#include "isam/header_format.h"
#include "isam/isam.h"

#include "isam/search_trace.h"

inline constexpr int kMaxSlots = 20;         // file table entries at most
inline constexpr int kMaxFilesAsked = 17;    // the engine adds 3 slots
inline constexpr int kMaxIndexes = 10;       // per file set
inline constexpr int kMaxSegments = 5;       // per index
inline constexpr int kPathSize = 64;         // FileControl path, NUL included
inline constexpr int kSectorSize = 128;
inline constexpr int kImageSpare = 68;       // image bytes past the node size
inline constexpr int kWorkEntrySize = 68;    // position + longest key
inline constexpr uint8_t kKeyPadByte = 0x20;

inline constexpr char kSlotFree = 'n';
inline constexpr char kSlotOpen = 'y';
inline constexpr char kBufferClean = 'n';
inline constexpr char kBufferChanged = 'y';

// The storage isam_start hands its tables out of (EngineTables): room for
// the generator's start-up, 12 buffers of 8-sector node images, and for
// every slot the engine can have. A start-up asking for more fails as an
// allocation that finds memory short.
inline constexpr int kTableBuffers = 12;
inline constexpr int kTableAreaBytes = kTableBuffers * (8 * kSectorSize + kImageSpare);

// The pool can hold no more buffers than the storage has.
inline constexpr int kMaxPoolBuffers = kTableBuffers;

// One record per engine file number: a physical file (member 0) or member k
// of an index file, which occupies the slot of its host's number + k.
struct FileControl {
  uint8_t header[kHeaderSize];  // FileHeader image; the host's hdr_mode holds
                                // the mode the file was opened with
  char path[kPathSize];         // NUL-terminated; meaningful in the host only
  int32_t cached_position;      // where the host's handle was left; -1 unknown
  int32_t current_node;         // leaf reached by the last exact search
  int16_t own_number;           // this slot's file number
  int16_t current_slot;         // entry found by the last exact search
  int16_t serial_offset;        // data file: offset + 1 of the serial segment
  char status;                  // kSlotFree or kSlotOpen
  int16_t os_handle;            // host handle; -1 in member slots
};

// Working copy of the 14-byte header at the start of every index node.
struct NodeHeader {
  uint32_t right_sibling;  // next node right on the same level; 0 = none
  uint32_t left_sibling;   // next node left; 0 = none
  uint16_t entry_count;
  uint16_t bytes_used;     // not consulted when reading
  uint8_t leaf;            // 1 = leaf
  int8_t member;           // member number of the owning index
};

// One slot of the node buffer pool.
struct NodeBuffer {
  int32_t node_position;     // position of the node held
  int16_t node_file;         // own_number of the owning member; -1 = empty
  uint16_t node_stamp;       // use stamp from node_clock; 0 = never used
  int16_t node_key_length;   // the member's hdr_key_length
  int16_t high_key_slot;     // hdr_leaf_slots or hdr_branch_slots
  int16_t byte_capacity;     // hdr_leaf_bytes or hdr_branch_bytes
  int16_t compression;       // hdr_key_type & 0x0C
  uint16_t entry_offset;     // key-area offset of the entry last addressed
  uint16_t entry_size;       // stored size of that entry
  char changed;              // kBufferChanged when the image differs from disk
  uint8_t* key_area;         // image + 14
  uint8_t* image;            // node_sectors * 128 + 68 bytes
  uint8_t entry_layout;      // 0, 1 or 3
  int16_t current_entry;     // entry last addressed (from 1); 0 = none
  int16_t current_pad;       // T of the entry last expanded
  uint8_t work_entry[kWorkEntrySize];  // expanded current entry: position, key
  NodeHeader header;         // working copy of the image's first 14 bytes
};

struct IndexName {
  const char* name;
  uint16_t spare_word;
};
struct FieldNames {
  const char* first;
  const char* last;
};

// What a fatal stop calls, after isam_fatal has printed its message:
// notice(context, number, "Fatal") when set, then stop(context, number),
// which must not return to the engine.
struct FatalHooks {
  void (*notice)(void* context, int16_t number, const char* text);
  void (*stop)(void* context, int16_t number);
  void* context;
};

struct EngineTables {
  NodeBuffer buffers[kTableBuffers];
  FileControl controls[kMaxSlots];
  alignas(8) uint8_t area[kTableAreaBytes];
};

// Everything engine_init makes fresh.
struct EngineState {
  // TOBRAXM's engine, which shares its files with other nodes; else TOBRAXS's.
  // Fixed by the program that makes the record.
  bool shared_access;
  FatalHooks fatal;

  // Error variables.
  int16_t file_error;       // last low-level code
  int16_t isam_error;       // last ISAM-level code
  int16_t isam_error_file;  // the file number isam_error concerns

  FileControl* file_controls;  // null: engine not started
  int16_t file_count;
  NodeBuffer* node_buffers;
  int16_t buffer_count;
  uint8_t* node_area;
  int16_t node_sectors;
  uint16_t expected_magic;
  uint16_t node_clock;

  // Per-file-number tables, indexed by file number.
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

  // The exact search under way (key_search.cc): nodes fetched, the most one
  // search of each index may fetch, and the leaf and entry it reached.
  int64_t walk_count;
  int64_t walk_limit[kMaxSlots];
  int32_t walk_leaf;
  int16_t walk_slot;
  const SearchTrace* search_trace;  // null: nobody observes

  // Shared access: the key being retrieved, for the record's check.
  uint8_t target_key[kMaxKeyLength];
  // The stamps' ranks while the pool's clock is renumbered (node_pool.cc).
  uint16_t renumbered[kMaxPoolBuffers];

  // The inspection tool's switches: every handle read-only, denying nothing
  // to others; no message printed by a fatal stop.
  bool handles_read_only;
  bool fatal_silent;
};

// The storage is zero when the record is (static storage, or value-initialised)
// and survives engine_init: a fresh record costs no clearing of its tables.
// The parts a run touches come first and together, the node images last,
// so that the pages a run faults in are few.
struct Engine : EngineState {
  // The tables were handed out since the storage was last zero; the next
  // start-up clears them. Right behind the state that engine_init writes, so
  // that reading it at a start-up finds its page there: on a page of its own
  // it would be faulted in twice, read and then written.
  bool tables_handed_out;
  // A header block read lands here first (file_header.cc): scratch that
  // engine_init leaves alone, as every use writes it before reading it.
  uint8_t fresh_block[(kMaxMembers + 1) * kHeaderSize];
  EngineTables tables;
};

enum class EngineVariant { shared_access, single_user };

// Makes e a fresh engine of the variant, not started, whose fatal stops go
// to hooks.
void engine_init(Engine& e, EngineVariant variant, const FatalHooks& hooks);

// Start-up, errors and the fatal stop (engine_start.cc).
int16_t file_start(Engine& e, int16_t bufs, int16_t slots, int16_t sect);
// Gives the node images, the file table and the buffer table back to the
// record's storage and leaves the engine not started (the counterpart of
// file_start).
void file_stop(Engine& e);
int16_t file_set_error(Engine& e, int16_t code);
int16_t isam_set_error(Engine& e, int16_t code, int16_t file);
[[noreturn]] void isam_fatal(Engine& e, int16_t code);
// The interface's block allocator: a zero-filled block of count x size bytes
// (0 taken as 1 x 1), null when the product does not fit 16 bits; isam_free
// releases one. Start-up takes its tables from EngineTables under the same
// 16-bit rule instead.
void* isam_alloc(int16_t count, int16_t size);
void isam_free(void* block);
