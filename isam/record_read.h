// Turning the position found by a key search into a checked record in the
// caller's buffer.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"


int16_t isam_read_found(Engine& e, int16_t key_number, int32_t position, uint8_t* record);
int16_t isam_read_at(Engine& e, int16_t data_file, int16_t key_number, int32_t position,
                     uint8_t* record);
int16_t data_read(Engine& e, int16_t data_file, int32_t position, uint8_t* record);
int16_t data_check_position(Engine& e, FileControl& fc, int32_t position);
