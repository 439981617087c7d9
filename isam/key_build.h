// Building the key of a record from its index's segments.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

// Key length, or 0 for a null key. output holds kMaxKeyLength bytes.
int16_t key_build(Engine& e, int16_t key_number, const uint8_t* record, uint8_t* output,
                  int32_t position);
uint8_t key_upper(uint8_t c);
