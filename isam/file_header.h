// Reading, checking and writing the 64-byte headers of a data or index file
// (the file's own header at 0, member i's at 64 * i) between disk and the
// FileControl slots.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline namespace TOBRAX_ENGINE_VARIANT {

int16_t hdr_read(FileControl& own);
int16_t hdr_check(FileControl& own);
int16_t hdr_write(FileControl& any_slot_of_file);
// Writes back only the own header's mode word (2 bytes at position 8), as the
// open does: the file keeps what other programs have changed in its header.
int16_t hdr_write_mode(FileControl& own);

}  // inline namespace TOBRAX_ENGINE_VARIANT
