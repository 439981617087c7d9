// Accessors that turn entry n (counted from 1) of a buffered node into key
// bytes and positions, expanding compressed entries through the buffer's
// cursor. An address returned stays valid until the next accessor call on the
// same buffer or the next fetch that may reuse it.
//
// Each accessor comes twice: the engine's own, which stops the program
// (isam_fatal) on a node whose entries would reach past it, and a checked
// one, which returns that fatal number instead (0 when the entry is sound)
// and leaves the buffer's cursor reset. Both decode with the same code; the
// checked ones serve the inspection tool, which reports damage and goes on.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

const uint8_t* node_entry_key(Engine& e, NodeBuffer& buffer, int n);
const uint8_t* node_expand(Engine& e, NodeBuffer& buffer, int n);
const uint8_t* node_high_key(Engine& e, NodeBuffer& buffer);
int32_t node_child(Engine& e, NodeBuffer& buffer, int n);
int32_t node_record_position(Engine& e, NodeBuffer& buffer, int n);

int16_t node_entry_key_checked(Engine& e, NodeBuffer& buffer, int n, const uint8_t** key);
int16_t node_high_key_checked(Engine& e, NodeBuffer& buffer, const uint8_t** key);
// The child (non-leaf) or record (leaf) position of entry n.
int16_t node_pointer_checked(Engine& e, NodeBuffer& buffer, int n, int32_t* position);
// The leading-byte count L stored in entry 1 (0 without leading-byte
// compression, or when the node's first bytes lie past its end).
int node_first_entry_lead(Engine& e, const NodeBuffer& buffer);
