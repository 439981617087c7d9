// Building the key of a record from its index's segments.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline namespace TOBRAX_ENGINE_VARIANT {

// Key length, or 0 for a null key. output holds kMaxKeyLength bytes.
int16_t key_build(int16_t key_number, const uint8_t* record, uint8_t* output,
                  int32_t position);
uint8_t key_upper(uint8_t c);

}  // inline namespace TOBRAX_ENGINE_VARIANT
