// Numbers of the fatal stops (isam_fatal). A fatal stop marks a state that a
// sound file and correct operation never produce.
#pragma once

#include <cstdint>

namespace fatal {
// What isam_fatal prints, after a blank line and before a line of bells.
inline constexpr char message[] = "ISAM fatal error #%d.";
inline constexpr int16_t changed_buffer_flag_clear = 206;  // close
inline constexpr int16_t bisection_crossed = 207;          // node search
inline constexpr int16_t changed_buffer_hit = 208;         // shared fetch
inline constexpr int16_t child_of_layout0 = 209;           // node_child
inline constexpr int16_t unknown_key_type = 210;           // key_compare
inline constexpr int16_t empty_branch = 214;               // descent
inline constexpr int16_t zero_position_in_tree = 215;      // descent
inline constexpr int16_t unknown_slot_status = 222;        // file_get
inline constexpr int16_t unknown_segment_kind = 226;       // key_build
inline constexpr int16_t write_back_member = 230;          // node_write_back
inline constexpr int16_t read_member = 231;                // node_read
inline constexpr int16_t entry_out_of_range = 232;         // node_expand
inline constexpr int16_t entry_counts_too_long = 233;      // node_expand
inline constexpr int16_t node_at_zero = 237;               // node_fetch
// Damage that the format's own rules do not catch; numbers of our choosing.
inline constexpr int16_t entry_outside_node = 238;  // an entry or high key
                                                    // would lie past the node
inline constexpr int16_t walk_too_long = 239;       // a descent or sibling walk
                                                    // visited more nodes than
                                                    // the index file can hold
}  // namespace fatal
