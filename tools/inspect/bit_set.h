// A fixed set of bits, one per node slot or record slot of a file: what a
// check needs to remember per node or record, at one bit each (a million
// records take 125 KiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inspect {

class BitSet {
 public:
  explicit BitSet(int64_t count = 0)
      : count_(count < 0 ? 0 : count), bits_(static_cast<size_t>(count_ / 8 + 1), 0) {}

  int64_t size() const { return count_; }
  bool test(int64_t i) const {
    return i >= 0 && i < count_ && (bits_[static_cast<size_t>(i / 8)] >> (i % 8) & 1) != 0;
  }
  void set(int64_t i) {
    if (i >= 0 && i < count_) bits_[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1 << (i % 8));
  }
  size_t memory_bytes() const { return bits_.size(); }

 private:
  int64_t count_;
  std::vector<uint8_t> bits_;
};

}  // namespace inspect
