// Finding the caller's user record through user_index, whose 32-byte key is
// the last name then the first name, each upper-cased, padded with blanks to
// 15 characters and ended by a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "isam/isam.h"

namespace tobrax {

// The key buffer holds the longest key any index header can name, and the
// record buffer the longest record a data file header can name, so a user
// file set whose headers disagree with the user record cannot make the
// engine read or write past them. Only the first 32 and 414 bytes mean
// anything here.
inline constexpr size_t kNameKeySize = 64;
inline constexpr size_t kUserRecordBufferSize = 65535;
inline constexpr size_t kUserRecordSize = 414;

inline constexpr size_t kNamePartLength = 15;  // characters of a key half
inline constexpr size_t kWorkNameLength = 79;  // characters of the work copy

// Fields of the user record that the bulletin prints.
inline constexpr size_t kCallsOffset = 108;  // int32, least significant first
inline constexpr size_t kFromOffset = 310;   // text up to NUL or record end

extern uint8_t name_key[kNameKeySize];
extern uint8_t user_record[kUserRecordBufferSize];

// Fills name_key from a caller name "FIRST LAST": bytes 0..15 the last-name
// half, 16..31 the first-name half, the rest zero.
void build_name_key(const std::string& name);

// Extends text with blanks to width characters; a longer text is unchanged.
std::string& pad_with_blanks(std::string& text, size_t width);

// Looks caller_name up in user_index. When the caller is not found, or the
// record found fails the engine's checks, user_record is left all zero.
void look_up_caller(Engine& e);

// The caller's "From" text and "Total Calls" from user_record.
std::string caller_from();
int32_t caller_calls();

}  // namespace tobrax
