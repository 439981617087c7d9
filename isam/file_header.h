// Reading, checking and writing the 64-byte headers of a data or index file
// (the file's own header at 0, member i's at 64 * i) between disk and the
// FileControl slots.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

int16_t hdr_read(Engine& e, FileControl& own);
int16_t hdr_check(Engine& e, FileControl& own);
int16_t hdr_write(Engine& e, FileControl& any_slot_of_file);
// Writes back only the own header's mode word (2 bytes at position 8), as the
// open does: the file keeps what other programs have changed in its header.
int16_t hdr_write_mode(Engine& e, FileControl& own);
