// The node buffer pool: fetch with least-recently-used replacement by 16-bit
// stamps, node reads and write-backs.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

NodeBuffer* node_fetch(Engine& e, int32_t position, FileControl& index);  // null: file_error
int16_t node_read(Engine& e, FileControl& index, int32_t position, NodeBuffer& buffer);
// node_read without the pool's part: fills a buffer (of the pool or of the
// caller) from the file and sets its shape, but neither stamps it nor checks
// the node's member number. 0, or the file_error code.
int16_t node_load(Engine& e, FileControl& index, int32_t position, NodeBuffer& buffer);
int16_t node_write_back(Engine& e, NodeBuffer& buffer);
NodeBuffer* node_pick_victim(Engine& e, NodeBuffer& candidate);
void node_touch(Engine& e, NodeBuffer& buffer);
