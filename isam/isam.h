// The ISAM engine's public interface: the records by which a caller describes
// a file set, the open-mode bits and the four operations.
//
// Every operation receives the engine's record (isam/engine_state.h), made
// by engine_init with the program's variant and fatal-stop hooks. Call
// isam_start once, isam_open_set for each file set, any number of
// retrievals, and isam_close_all at the end. Every operation returns 0 on
// success or a positive error code, which is also left in the record's
// isam_error with the file number it concerns in isam_error_file.
#pragma once

#include <cstdint>


// One piece of a key: `length` bytes taken from the record at `offset` (for
// the kinds 4 and 5, `offset` numbers a field of the variable-length part).
// The low four bits of `mode` are the segment's kind; 0x10 inverts its bytes,
// 0x20 sends them through the collating table.
struct KeySegment {
  int16_t offset;
  int16_t length;
  int16_t mode;
};

// One index of a file set. `key_length` must equal the total of the segment
// lengths, plus 4 when `duplicates` is 1 (such keys end with the record's
// position, most significant byte first).
struct IsamIndexDef {
  int16_t key_length;
  uint16_t spare_word;
  int16_t duplicates;
  int16_t null_key_check;
  uint16_t fill_byte;  // low byte used
  int16_t segment_count;
  const KeySegment* segments;
  const char* index_name;
};

// One file set: a data file "<base_name>.DAT" and, when index_count > 0, an
// index file "<base_name>.IDX" holding every index as a member. The set takes
// file numbers n .. n + index_count: n the data file, n + 1 + i index i.
struct IsamFileDef {
  const char* base_name;
  int16_t file_number;  // first number wanted; negative: the engine picks
  uint16_t record_length;     // not read by the engine
  uint16_t data_extend_size;  // not read by the engine
  uint16_t data_mode;
  int16_t index_count;  // 0 .. 10
  uint16_t index_extend_size;  // not read by the engine
  uint16_t index_mode;
  const IsamIndexDef* indexes;
  const char* first_field_name;
  const char* last_field_name;
  int16_t assigned_number;  // written by the engine: n once open, else -1
};

// Open-mode bits of data_mode and index_mode.
inline constexpr uint16_t shared = 0x01;     // other programs may read and write
inline constexpr uint16_t permanent = 0x02;  // handle stays open until close
inline constexpr uint16_t read_only = 0x08;  // never write headers back

struct Engine;

int16_t isam_start(Engine& e, int16_t bufs, int16_t files, int16_t sect);
int16_t isam_open_set(Engine& e, IsamFileDef& def);
int16_t isam_retrieve_exact(Engine& e, int16_t key_number, const uint8_t* key,
                            uint8_t* record);
int16_t isam_close_all(Engine& e);
