// Building an index key from a data record, segment by segment, so that the
// bytes of keys sort in the order the index wants.
//
// Contract on the record buffer: it holds the data file's hdr_record_length
// bytes of fixed fields; a segment byte of a fixed field that lies outside them
// reads as 0. For the kinds 4 and 5 it also holds the record's variable-length
// part behind those bytes: NUL-terminated texts one after another. That part is
// scanned no further than 65535 bytes from the start of the record; a text not
// ended by then ends there.
#include "isam/key_build.h"

#include <algorithm>

#include "isam/coding.h"
#include "isam/fatal_codes.h"
#include "isam/header_format.h"

namespace {

constexpr int kKindMask = 0x0F;
constexpr int kDescending = 0x10;
constexpr uint8_t kTopBit = 0x80;
constexpr long kVarScanLimit = 65535;
constexpr int kPositionSize = 4;

enum Kind {
  kAsStored = 0,
  kReversed = 1,
  kUpperCased = 2,
  kSerial = 3,
  kVarText = 4,
  kVarTextUpper = 5,
  kSignedInteger = 8,
  kFloat = 9,
};

bool known_kind(int kind) {
  return kind <= kVarTextUpper || kind == kSignedInteger || kind == kFloat;
}

struct Record {
  const uint8_t* bytes;
  long fixed_length;  // hdr_record_length of the data file
};

uint8_t fixed_byte(const Record& r, long at) {
  return (at >= 0 && at < r.fixed_length) ? r.bytes[at] : 0;
}

// Start of text number `field` of the variable-length part, and its length up
// to its NUL, at most `most`. An absent text has length 0.
long var_text(const Record& r, int field, int most, long* length) {
  long at = r.fixed_length;
  *length = 0;
  if (field < 0) return at;
  for (int seen = 0; seen < field && at < kVarScanLimit; ++at) {
    if (r.bytes[at] == 0) ++seen;
  }
  long n = 0;
  while (n < most && at + n < kVarScanLimit && r.bytes[at + n] != 0) ++n;
  *length = n;
  return at;
}

// Writes the first `count` of the segment's n raw bytes (before the flags).
void raw_segment(const Record& r, int kind, int offset, int n, uint8_t* out, int count) {
  if (kind == kVarText || kind == kVarTextUpper) {
    long text_length = 0;
    const long start = var_text(r, offset, n, &text_length);
    for (int j = 0; j < count; ++j) {
      const uint8_t b = j < text_length ? r.bytes[start + j] : kKeyPadByte;
      out[j] = kind == kVarTextUpper ? key_upper(b) : b;
    }
    return;
  }
  const bool reversed = kind == kReversed || kind == kSignedInteger || kind == kFloat;
  for (int j = 0; j < count; ++j) {
    const uint8_t b = fixed_byte(r, reversed ? static_cast<long>(offset) + n - 1 - j
                                             : static_cast<long>(offset) + j);
    out[j] = kind == kUpperCased ? key_upper(b) : b;
  }
}

// Appends one segment at out[0..]; room is what the key buffer has left, so a
// segment running past the key buffer is cut there. Returns the bytes written.
int append_segment(Engine& e, const Record& r, int16_t offset, int16_t length, int16_t mode,
                   uint8_t* out, int room) {
  const int kind = mode & kKindMask;
  if (!known_kind(kind)) isam_fatal(e, fatal::unknown_segment_kind);
  const int n = std::max<int>(length, 0);
  const int count = std::min(n, room);
  if (count == 0) return 0;

  raw_segment(r, kind, offset, n, out, count);
  bool descending = (mode & kDescending) != 0;
  if (kind == kSignedInteger) out[0] ^= kTopBit;
  if (kind == kFloat) {
    if ((out[0] & kTopBit) != 0) {
      descending = !descending;
    } else {
      out[0] |= kTopBit;
    }
  }
  // Flag 0x20 would send the bytes through the collating table; no table is
  // ever installed, so they pass unchanged.
  if (descending) {
    for (int j = 0; j < count; ++j) out[j] = static_cast<uint8_t>(~out[j]);
  }
  return count;
}

bool all_fill(const uint8_t* key, int length, uint8_t fill) {
  return std::all_of(key, key + length, [fill](uint8_t b) { return b == fill; });
}

}  // namespace

uint8_t key_upper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}

int16_t key_build(Engine& e, int16_t key_number, const uint8_t* record, uint8_t* output,
                  int32_t position) {
  if (e.file_controls == nullptr || key_number < 0 || key_number >= e.file_count) return 0;
  const int16_t data_file = e.index_owner[key_number];
  const long fixed_length = (data_file >= 0 && data_file < e.file_count)
                                ? hdr_record_length(e.file_controls[data_file].header)
                                : 0;
  const Record r{record, fixed_length};

  int length = 0;
  for (int s = 0; s < kMaxSegments && e.segment_offset[key_number][s] != -1; ++s) {
    length += append_segment(e, r, e.segment_offset[key_number][s], e.segment_length[key_number][s],
                             e.segment_mode[key_number][s], output + length,
                             kMaxKeyLength - length);
  }
  const int segment_bytes = length;
  if (hdr_duplicates(e.file_controls[key_number].header) != 0 &&
      length + kPositionSize <= kMaxKeyLength) {
    put_u32be(output + length, static_cast<uint32_t>(position));
    length += kPositionSize;
  }
  if (e.key_null_check[key_number] == 1 &&
      all_fill(output, segment_bytes, e.key_fill[key_number])) {
    return 0;
  }
  return static_cast<int16_t>(length);
}
