// Accessors that turn entry n (counted from 1) of a buffered node into key
// bytes and positions, expanding compressed entries through the buffer's
// cursor. An address returned stays valid until the next accessor call on the
// same buffer or the next fetch that may reuse it.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline namespace TOBRAX_ENGINE_VARIANT {

const uint8_t* node_entry_key(NodeBuffer& buffer, int n);
const uint8_t* node_expand(NodeBuffer& buffer, int n);
const uint8_t* node_high_key(NodeBuffer& buffer);
int32_t node_child(NodeBuffer& buffer, int n);
int32_t node_record_position(NodeBuffer& buffer, int n);

}  // inline namespace TOBRAX_ENGINE_VARIANT
