// The BBS's user file set as the engine sees it: the definition records of
// the user file (414-byte records, four indexes) and, in TOBRAXM, of the lock
// file DUMMYLOK, and the open of both.
#pragma once

#include <cstdint>
#include <string>

#include "isam/isam.h"

namespace tobrax {

inline constexpr int16_t kUserIndexCount = 4;

// Engine start-up: node buffers, files, 128-byte sectors per node (so nodes
// of at most 1024 bytes).
inline constexpr int16_t kNodeBuffers = 12;
inline constexpr int16_t kFiles = 9;
inline constexpr int16_t kNodeSectors = 8;

// Segments of the four indexes, in key order.
extern const KeySegment user_index_segments[2];    // last, then first
extern const KeySegment level_index_segments[2];   // level (high first), last
extern const KeySegment handle_index_segments[1];  // handle, upper-cased
extern const KeySegment sequence_idx_segments[1];  // serial number
extern const IsamIndexDef user_indexes[kUserIndexCount];

// Base names are formed from the configuration at run time; the engine
// writes assigned_number.
extern IsamFileDef lock_file_def;  // TOBRAXM only
extern IsamFileDef user_file_def;  // the modes are the single-user engine's
                                   // until an open sets the engine's own

// The user file set's open mode for the engine's variant.
uint16_t user_file_mode(const Engine& e);

extern std::string lock_file_path;  // data_dir + "\DUMMYLOK"
extern int16_t user_file_no;        // data file number of the open user set
extern int16_t user_index_no;       // key number of user_index

// 0 when the file can be reached (opened, or refused with access denied),
// 1 otherwise. Keeps no handle.
int16_t probe_lock_file(const char* path);

// The steps of the open, in their order.
enum class OpenStep {
  start,       // isam_start
  lock_probe,  // TOBRAXM: DUMMYLOK.DAT can be reached
  lock_open,   // TOBRAXM: the lock file set
  user_open,   // the user file set
  done,
};

// Starts the engine and opens every file set the program needs, printing
// nothing. 0 when all are open, else 1; *failed (when given) is the step
// that failed, or done. lock_file_path, user_file_no and user_index_no are
// set as the steps reach them.
int16_t open_file_sets(Engine& e, OpenStep* failed);

// Starts the engine and opens every file set the program needs. 0 when all
// are open; otherwise prints the reason and returns 1. A set opened before a
// failing step stays open for the shut-down to close.
int16_t open_user_file_set(Engine& e);

}  // namespace tobrax
