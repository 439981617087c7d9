// The node buffer pool: fetch with least-recently-used replacement by 16-bit
// stamps, node reads and write-backs.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline namespace TOBRAX_ENGINE_VARIANT {

NodeBuffer* node_fetch(int32_t position, FileControl& index);  // null: file_error
int16_t node_read(FileControl& index, int32_t position, NodeBuffer& buffer);
// node_read without the pool's part: fills a buffer (of the pool or of the
// caller) from the file and sets its shape, but neither stamps it nor checks
// the node's member number. 0, or the file_error code.
int16_t node_load(FileControl& index, int32_t position, NodeBuffer& buffer);
int16_t node_write_back(NodeBuffer& buffer);
NodeBuffer* node_pick_victim(NodeBuffer& candidate);
void node_touch(NodeBuffer& buffer);

}  // inline namespace TOBRAX_ENGINE_VARIANT
