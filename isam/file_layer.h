// The physical file layer: the only place where the engine touches
// operating-system files. It opens a host file's handle with the access and
// sharing its mode bits ask for, hands out the FileControl of an open file
// number, and moves bytes at a position, remembering where each handle was
// left so that consecutive transfers need no seek.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"

inline constexpr int kTransferRead = 0;
inline constexpr int kTransferWrite = 1;

int16_t file_open_handle(Engine& e, FileControl& slot, uint16_t mode);  // handle or -1
int16_t file_close_handle(FileControl& slot);                           // 0 or -1
// While on, every handle is opened read-only, denying nothing to other
// programs, whatever the mode bits ask: the inspection tool's open
// (isam/inspect_view.h); and every write is skipped as if it had been made.
// The programs never turn it on.
void file_open_handles_read_only(Engine& e, bool on);
FileControl* file_get(Engine& e, int16_t number);  // null with file_error 22, 26 or 47
int16_t file_seek(FileControl& slot, int32_t position);  // 0 or 35
// direction 0 reads, any other writes; length 0 means hdr_record_length.
int16_t file_transfer(Engine& e, int direction, FileControl& slot, int32_t position,
                      uint8_t* buffer, uint16_t length);

// The host slot of a file or member slot: hdr_member_number slots back.
FileControl& file_host(Engine& e, FileControl& slot);
// The file number of a slot of file_controls (its place in the table).
int16_t file_slot_number(Engine& e, const FileControl& slot);
