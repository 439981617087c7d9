// Opening and closing file sets: numbering, the per-index tables, unwinding a
// failed open, and close-everything.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

int16_t isam_choose_number(Engine& e, IsamFileDef& def);  // first number or -46
int16_t isam_setup_index(Engine& e, int16_t i, IsamFileDef& def);
int16_t file_open(Engine& e, int16_t f, const char* path, uint16_t mode);
int16_t file_close(Engine& e, int16_t f);
