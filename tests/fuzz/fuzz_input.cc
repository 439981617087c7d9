/*
 * Cuts one fuzzing input into the pieces a harness needs, and packs such pieces back into an
 * input. Splitting goes through Cutter, which reads the length bytes first and then hands out
 * consecutive views, so the order of the calls is the file format. Splitting never fails, while
 * packing throws on a piece whose length its field cannot hold. The pieces point into the caller's
 * buffer and are valid only as long as it is.
 */
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>
#include <stdexcept>

namespace fuzz {

namespace {

// One byte of key length and three of data file length.
constexpr size_t kSetPrefix = 4;
// 2 + 1 + 1 + 1 + 4 bytes, in the order split_generator_input reads them.
constexpr size_t kGeneratorPrefix = 9;

// Reads the pieces of an input front to back.
class Cutter {
 public:
  Cutter(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next byte, or 0 past the end.
  uint32_t byte() { return at_ < size_ ? data_[at_++] : 0u; }
  // Bytes 2C 01 give 0x2C + 0x100 = 300. Missing bytes count as 0, and count must not exceed 4,
  // the width of the result.
  uint32_t le(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v |= byte() << (8 * i);
    return v;
  }
  // at_ never passes size_, so the subtraction cannot wrap; at the end the piece is empty.
  Piece take(size_t wanted) {
    const size_t n = std::min(wanted, size_ - at_);
    Piece p(data_ + at_, n);
    at_ += n;
    return p;
  }
  Piece rest() { return take(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void put_le(Bytes& out, uint32_t v, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void append(Bytes& out, Piece p) { out.insert(out.end(), p.begin(), p.end()); }

void require(bool fits, const char* what) {
  if (!fits) throw std::length_error(what);
}

}  // namespace

SetInput split_set_input(const uint8_t* data, size_t size) {
  Cutter c(data, size);
  const size_t key_length = std::min<size_t>(c.byte(), kMaxKey);
  const size_t dat_length = c.le(3);
  SetInput in;
  in.key = c.take(key_length);
  in.dat = c.take(dat_length);
  in.idx = c.rest();
  return in;
}

// A longer key is refused because splitting would clamp its length to 64 and push the surplus into
// the data file.
Bytes pack_set_input(Piece key, Piece dat, Piece idx) {
  require(key.size() <= kMaxKey, "key longer than 64 bytes");
  require(dat.size() < (1u << 24), "data file longer than 24 bits");
  Bytes out;
  out.reserve(kSetPrefix + key.size() + dat.size() + idx.size());
  out.push_back(static_cast<uint8_t>(key.size()));
  put_le(out, static_cast<uint32_t>(dat.size()), 3);
  append(out, key);
  append(out, dat);
  append(out, idx);
  return out;
}

GeneratorInput split_generator_input(const uint8_t* data, size_t size) {
  Cutter c(data, size);
  const size_t bbs_length = c.le(2);
  const size_t menu_length = c.byte();
  GeneratorInput in;
  in.flags = static_cast<uint8_t>(c.byte());
  const size_t from_length = c.byte();
  // The bits are carried unchanged, so -5 is stored as FB FF FF FF and comes back as -5.
  in.calls = static_cast<int32_t>(c.le(4));
  in.bbs = c.take(bbs_length);
  in.menu = c.take(menu_length);
  in.from = c.take(from_length);
  in.bulletin = c.rest();
  return in;
}

Bytes pack_generator_input(const GeneratorInput& in) {
  require(in.bbs.size() <= 0xFFFF, "QORBBS.CNF longer than 16 bits");
  require(in.menu.size() <= 0xFF, "QORMENU.CNF longer than 255 bytes");
  require(in.from.size() <= 0xFF, "From text longer than 255 bytes");
  Bytes out;
  put_le(out, static_cast<uint32_t>(in.bbs.size()), 2);
  out.push_back(static_cast<uint8_t>(in.menu.size()));
  out.push_back(in.flags);
  out.push_back(static_cast<uint8_t>(in.from.size()));
  put_le(out, static_cast<uint32_t>(in.calls), 4);
  // Catches a field added to or dropped from the prefix without kGeneratorPrefix being changed.
  require(out.size() == kGeneratorPrefix, "prefix");
  append(out, in.bbs);
  append(out, in.menu);
  append(out, in.from);
  append(out, in.bulletin);
  return out;
}

}  // namespace fuzz
