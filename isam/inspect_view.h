// A read-only view inside the engine for the inspection tool (tobrax-inspect):
// the open of a file set that never writes a byte, the header images and file
// sizes of the open files, nodes read into the caller's storage, and the
// engine's own entry decoding, key comparison, key building and record reads
// with every bounds check reported back instead of stopping the program.
//
// The programs do not use it. Everything here decodes through the engine's
// format code (header_format.h, node_format.h, node_entries.cc,
// key_search.cc, key_build.cc, record_read.cc); there is no second reader.
#pragma once

#include <cstdint>

#include "isam/engine_state.h"
#include "isam/isam.h"

// Opens def's file set after isam_start as isam_open_set does, with every
// handle read-only and denying nothing to other programs, and with the mode
// bits read_only | permanent in place of def's, so that the open writes no
// header back, not even the mode word. Headers are read once and checked by
// the open's own rules. 0, or the error code (isam_error, with the file number
// in isam_error_file) exactly as the programs would report it.
int16_t inspect_open_set(Engine& e, IsamFileDef& def);

// For running the programs' own open and lookup (tobrax-inspect lookup):
// while on, every handle is opened read-only, denying nothing, with the
// modes the program gives; a write the program would make (the mode word)
// is skipped as if made, so the engine goes the program's way and writes
// nothing; and a fatal stop prints nothing (the tool reports it).
void inspect_run_read_only(Engine& e, bool on);

// The 64-byte header image of an open file number (a data file, an index
// file or one of its members), as read at the open; null when not open.
const uint8_t* inspect_header(Engine& e, int16_t file_number);
// The 64 header bytes of an open file number as they are on disk now, read
// again from its file (the image above holds the mode the open stored in
// place of the file's). 0, or the file_error code.
int16_t inspect_read_header(Engine& e, int16_t file_number, uint8_t* header);
// The header image of the physical file that holds an open file number
// (itself, or the index file of a member); null when not open.
const uint8_t* inspect_host_header(Engine& e, int16_t file_number);
// Current size in bytes of the physical file that holds an open file number,
// or -1 when unknown.
int64_t inspect_file_size(Engine& e, int16_t file_number);

// Bytes of a node image the caller's storage holds: nodes of up to 4096
// bytes (the programs' start-up accepts 1024), and the engine's spare bytes.
inline constexpr int kInspectMaxNodeSize = 4096;
inline constexpr int kInspectImageSize = kInspectMaxNodeSize + kImageSpare;

// One node in the caller's storage, decoded by the engine's accessors.
struct InspectNode {
  NodeBuffer buffer;
  uint8_t image[kInspectImageSize];
};

// Reads the node at position of index key_number into node and sets its shape
// (layout, slots, compression) as the engine's node read does, without
// checking its member number. 0, or the file_error code (35 a position the
// file cannot seek to, 36 a node reaching past the end of the file).
int16_t inspect_read_node(Engine& e, int16_t key_number, int32_t position, InspectNode& node);

// Entry n (from 1) of a node read above: its key, its pointer (the child of a
// non-leaf entry, the record of a leaf entry), and a leaf's high key. Each
// returns 0, or the fatal number the engine would stop with (232 an entry
// number out of range, 233 compression counts longer than the key, 238 bytes
// outside the node); after a fault the node's cursor starts again at entry 1.
int16_t inspect_entry_key(Engine& e, InspectNode& node, int n, const uint8_t** key);
int16_t inspect_entry_pointer(Engine& e, InspectNode& node, int n, int32_t* position);
int16_t inspect_high_key(Engine& e, InspectNode& node, const uint8_t** key);
// Key-area offset just past the entry last decoded: after entry n, the bytes
// entries 1 .. n take.
int inspect_entry_end(const InspectNode& node);
// The leading-byte count stored in entry 1 of a node with leading-byte
// compression (it has no previous key to share bytes with, so a sound node
// stores 0); 0 when the node has none.
int inspect_first_entry_lead(Engine& e, const InspectNode& node);

// Whether index key_number's key type selects a comparison the engine knows;
// inspect_key_compare may be used only then (else it is fatal error 210).
bool inspect_key_type_known(Engine& e, int16_t key_number);
// The engine's key comparison of index key_number: only the sign counts.
int16_t inspect_key_compare(Engine& e, int16_t key_number, const uint8_t* a, const uint8_t* b);
// The engine's key building: the key of the record at position in index
// key_number into key (kMaxKeyLength bytes). Its length, or 0 for a null key.
int16_t inspect_build_key(Engine& e, int16_t key_number, const uint8_t* record, uint8_t* key,
                          int32_t position);

// The engine's record read: hdr_record_length bytes at position, which must
// lie at or below the data file's logical end. 0, or the file_error code (29
// position 0, 30 beyond the logical end, 35, 36).
int16_t inspect_read_record(Engine& e, int16_t data_file, int32_t position, uint8_t* record);
// length bytes of the physical file that holds file_number, from position
// on, for streamed reads. 0, or the file_error code (35, 36).
int16_t inspect_read_bytes(Engine& e, int16_t file_number, int32_t position, uint8_t* buffer,
                           uint16_t length);
