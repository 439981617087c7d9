// How a fuzzing input is cut into the files a harness lays down. Both
// formats start with a few length bytes and then hold the pieces back to
// back; the last piece takes whatever is left, so every byte string is a
// valid input and a mutation of a length only moves the cut.
//
// Open and retrieve:
//   [0]      key length (more than 64 counts as 64)
//   [1..3]   data file length, 24-bit little-endian
//   then the key, the data file, and the index file (the rest).
// Generator input:
//   [0..1]   QORBBS.CNF length, little-endian
//   [2]      QORMENU.CNF length
//   [3]      flags (kNoBbsConfig ...)
//   [4]      length of the caller's "From" text
//   [5..8]   the caller's total calls, 32-bit little-endian
//   then QORBBS.CNF, QORMENU.CNF, the From text, and the old plain bulletin
//   (the rest).
// A length beyond the bytes that are left takes what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using Piece = std::span<const uint8_t>;

inline constexpr size_t kMaxKey = 64;

struct SetInput {
  Piece key;
  Piece dat;
  Piece idx;
};
SetInput split_set_input(const uint8_t* data, size_t size);
Bytes pack_set_input(Piece key, Piece dat, Piece idx);

inline constexpr uint8_t kNoBbsConfig = 0x01;   // QORBBS.CNF is missing
inline constexpr uint8_t kNoMenuConfig = 0x02;  // QORMENU.CNF is missing
inline constexpr uint8_t kNoBulletin = 0x04;    // no old plain bulletin yet
inline constexpr uint8_t kOldTwin = 0x08;       // an old twin is present

struct GeneratorInput {
  Piece bbs;
  Piece menu;
  uint8_t flags = 0;
  Piece from;
  int32_t calls = 0;
  Piece bulletin;
};
GeneratorInput split_generator_input(const uint8_t* data, size_t size);
Bytes pack_generator_input(const GeneratorInput& in);

}  // namespace fuzz
