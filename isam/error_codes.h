// Numbers of the errors the engine reports through file_error (the low-level
// file, header and node operations) and isam_error (the isam_ operations),
// one name per number. The fatal stops are numbered in fatal_codes.h.
#pragma once

#include <cstdint>

namespace error {
inline constexpr int16_t start_allocation = 10;     // a start-up table
inline constexpr int16_t start_arguments = 11;      // bufs < 3, sect < 1, slots < 0
inline constexpr int16_t open_refused = 12;         // the system refused the open
inline constexpr int16_t file_type = 13;            // header file type not 0..2
inline constexpr int16_t update_flag = 14;          // update flag set, or members
                                                    // claimed by a non-index file
inline constexpr int16_t update_flag_letter_c = 15; // update flag holds 'c'
inline constexpr int16_t outside_table = 22;        // file number outside the table
inline constexpr int16_t member_numbering = 23;     // member count or number wrong;
                                                    // a member closed as a file
inline constexpr int16_t close_failed = 24;         // the system failed a close
inline constexpr int16_t not_open = 26;             // the file number is not open
inline constexpr int16_t zero_position = 29;        // data record position 0
inline constexpr int16_t beyond_end = 30;           // record past the logical end
inline constexpr int16_t no_record_buffer = 33;     // no record buffer given
inline constexpr int16_t seek_failed = 35;          // positioning failed
inline constexpr int16_t short_read = 36;           // fewer bytes read than asked
inline constexpr int16_t short_write = 37;          // fewer bytes written than asked
inline constexpr int16_t node_size = 40;            // node size above the buffers'
inline constexpr int16_t magic = 43;                // magic word differs
inline constexpr int16_t header_key_length = 45;    // header key length above 64
inline constexpr int16_t numbers_busy = 46;         // file or member numbers in use
inline constexpr int16_t not_started = 47;          // the engine has no slots
inline constexpr int16_t key_type = 52;             // a member's key type is 2 or 3
inline constexpr int16_t not_found = 101;           // no index entry equals the key
inline constexpr int16_t too_many_files = 104;      // start-up asked for over 20
inline constexpr int16_t too_many_indexes = 107;    // a set names over 10 indexes
inline constexpr int16_t too_many_segments = 109;   // an index has over 5 segments
inline constexpr int16_t record_deleted = 114;      // single-user: record deleted
inline constexpr int16_t definition_key_length = 115;  // key length disagrees with
                                                       // the segments
inline constexpr int16_t index_count = 124;         // index file holds another count
inline constexpr int16_t already_started = 125;     // start-up while started
inline constexpr int16_t record_changed = 160;      // shared access: the record is
                                                    // no longer the one indexed
inline constexpr int16_t slots_exceeded = 182;      // start-up asked for 18..20
}  // namespace error
