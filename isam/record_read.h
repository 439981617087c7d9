// Turning the position found by a key search into a checked record in the
// caller's buffer.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline namespace TOBRAX_ENGINE_VARIANT {

extern uint8_t target_key[kMaxKeyLength];  // shared build: key being retrieved

int16_t isam_read_found(int16_t key_number, int32_t position, uint8_t* record);
int16_t isam_read_at(int16_t data_file, int16_t key_number, int32_t position,
                     uint8_t* record);
int16_t data_read(int16_t data_file, int32_t position, uint8_t* record);
int16_t data_check_position(FileControl& fc, int32_t position);

}  // inline namespace TOBRAX_ENGINE_VARIANT
