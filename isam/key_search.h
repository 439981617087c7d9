// Key comparison, the search inside one node, and the walk from an index's
// root to the leaf that holds a key, moving right wherever a node's high key
// shows that the key now lives in a right sibling.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline constexpr char kSearchExact = 'E';
inline constexpr char kSearchDescend = 'L';
inline constexpr int kMoveRight = -1;
inline constexpr int kNotHere = -2;

// Whether key_compare knows the comparison a key type selects (0, 1, 4, 8,
// 12, each with or without 0x10); any other stops it with fatal error 210.
bool key_type_known(uint8_t key_type);
int16_t key_compare(Engine& e, const uint8_t* a, const uint8_t* b, FileControl& index);
int node_search(Engine& e, NodeBuffer& node, const uint8_t* key, char mode);
int32_t node_root(Engine& e, FileControl& index);
int32_t key_descend(Engine& e, FileControl& index, const uint8_t* key);
int32_t key_search_leaf(Engine& e, const uint8_t* key, FileControl& index, NodeBuffer* node);
int32_t key_search_exact(Engine& e, int16_t key_number, const uint8_t* key);
