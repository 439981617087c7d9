// The BBS user record and the keys of its four indexes. A key is built from
// the record segment by segment: kind 0 and 3 copy the field, kind 2
// upper-cases a to z, kind 8 takes a little-endian signed integer most
// significant byte first with its sign bit flipped; flag 0x10 then inverts
// every byte (descending order). An index with duplicates ends each key in
// the record position, most significant byte first.
#include <algorithm>
#include <cstring>

#include "tools/userset_builder.h"

namespace tools {

namespace {

struct Segment {
  size_t offset;
  size_t length;
  uint8_t mode;
};

struct IndexDefinition {
  const char* name;
  uint16_t key_length;
  bool duplicates;
  bool null_check;
  uint8_t fill;
  int segment_count;
  Segment segments[2];
};

constexpr IndexDefinition kDefinitions[kUserIndexCount] = {
    {"user_index", 32, false, true, 0x20, 2, {{16, 16, 0}, {0, 16, 0}}},
    {"level_index", 22, true, true, 0x20, 2, {{102, 2, 0x18}, {16, 16, 0}}},
    {"handle_index", 15, false, true, 0x20, 1, {{32, 15, 2}, {0, 0, 0}}},
    {"sequence_idx", 4, false, false, 0, 1, {{104, 4, 3}, {0, 0, 0}}},
};

uint8_t upper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c;
}

// Appends one segment's bytes at out; returns the bytes written.
size_t put_segment(const Segment& s, const uint8_t* record, uint8_t* out) {
  const uint8_t* field = record + s.offset;
  switch (s.mode & 0x0F) {
    case 1:
    case 8:
      std::reverse_copy(field, field + s.length, out);
      if ((s.mode & 0x0F) == 8) out[0] ^= 0x80;
      break;
    case 2:
      std::transform(field, field + s.length, out, upper);
      break;
    default:  // 0 and 3: as stored
      std::copy_n(field, s.length, out);
      break;
  }
  if (s.mode & 0x10)
    for (size_t i = 0; i < s.length; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  return s.length;
}

void put_i16le(uint8_t* p, int16_t v) { put_u16le(p, static_cast<uint16_t>(v)); }

}  // namespace

uint32_t user_record_position(size_t k) {
  return static_cast<uint32_t>(kFirstRecordPosition + k * kUserRecordLength);
}

Bytes name_field(std::string_view name, bool as_given) {
  Bytes out(kNameFieldLength, kPadByte);
  out[kNameMaxChars] = 0;
  const size_t n = std::min(name.size(), kNameMaxChars);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    out[i] = as_given ? c : upper(c);
  }
  return out;
}

Bytes user_name_key(std::string_view first, std::string_view last) {
  return concat(name_field(last), name_field(first));
}

std::string encode_user_record(const User& u, uint32_t serial,
                               bool names_as_given, uint8_t* record) {
  if (u.first.size() > kNameMaxChars || u.last.size() > kNameMaxChars)
    return "a name is longer than 15 characters";
  if (u.handle.size() > kHandleLength)
    return "the handle is longer than 15 characters";
  if (u.from.size() > kFromMaxChars)
    return "the from text is longer than 103 characters";

  std::memset(record, 0, kUserRecordLength);
  const Bytes first = name_field(u.first, names_as_given);
  const Bytes last = name_field(u.last, names_as_given);
  std::copy(first.begin(), first.end(), record + kFirstOffset);
  std::copy(last.begin(), last.end(), record + kLastOffset);
  if (u.handle.empty())
    std::memset(record + kHandleOffset, kPadByte, kHandleLength);
  else
    std::copy(u.handle.begin(), u.handle.end(), record + kHandleOffset);
  put_i16le(record + kLevelOffset, u.level);
  put_u32le(record + kSequenceOffset, serial);
  put_u32le(record + kCallsOffset, static_cast<uint32_t>(u.calls));
  std::copy(u.from.begin(), u.from.end(), record + kFromOffset);
  return {};
}

const char* user_index_name(int index) { return kDefinitions[index].name; }

uint16_t user_key_length(int index) { return kDefinitions[index].key_length; }

bool user_index_duplicates(int index) { return kDefinitions[index].duplicates; }

bool build_user_key(int index, const uint8_t* record, uint32_t position,
                    uint8_t* key) {
  const IndexDefinition& d = kDefinitions[index];
  size_t at = 0;
  for (int s = 0; s < d.segment_count; ++s)
    at += put_segment(d.segments[s], record, key + at);
  const bool null_key =
      d.null_check &&
      std::all_of(key, key + at, [&](uint8_t b) { return b == d.fill; });
  if (d.duplicates) put_u32be(key + at, position);
  return !null_key;
}

}  // namespace tools
