// The fixture of the retrieval tests: a set of four 16-byte records, keys B
// D F H, and small trees over them.
#pragma once

#include <algorithm>

#include "isam/record_read.h"
#include "tests/isam/search_fixture.h"

namespace search_test {

inline constexpr uint16_t kRecordLength = 16;
inline constexpr uint8_t kUntouched = 0xAA;

inline Bytes k(const char* letters) { return tools::padded(letters, 4); }

// A record: a status byte, its 4-byte key at offset 1, a tag to tell records
// apart.
inline Bytes record(const char* key, char tag, uint8_t status = 'A') {
  Bytes r(kRecordLength, '.');
  r[0] = status;
  const Bytes kb = k(key);
  std::copy(kb.begin(), kb.end(), r.begin() + 1);
  r[kRecordLength - 1] = static_cast<uint8_t>(tag);
  return r;
}

class RetrieveFixture : public EngineTest {
 protected:
  RetrieveFixture() {
    set.record_length = kRecordLength;
    set.shape.node_size = 128;
    set.shape.key_length = 4;
    set.segments = {{1, 4, 0}};
    set.records = {record("B", '1'), record("D", '2'), record("F", '3'), record("H", '4')};
  }
  uint32_t pos(int k) const { return set.record_position(k); }

  // Two leaves under one root: B D | F H.
  void two_level_tree(uint8_t compression = 0) {
    set.shape.key_type = compression;
    set.nodes = {
        {256, leaf({{pos(1), k("B")}, {pos(2), k("D")}}, k("D"), 384)},
        {384, leaf({{pos(3), k("F")}, {pos(4), k("H")}}, tools::all_ff(4))},
        {512, branch({{256, k("D")}, {384, tools::all_ff(4)}})},
    };
    set.root = 512;
  }

  int16_t retrieve(const Bytes& key) {
    buffer.assign(kRecordLength, kUntouched);
    return isam_retrieve_exact(e, set.key_number(), key.data(), buffer.data());
  }
  bool buffer_untouched() const { return buffer == Bytes(kRecordLength, kUntouched); }

  OneIndexSet set{e, "retrieve"};
  Bytes buffer;
};

using Retrieve = test_support::VariantOf<RetrieveFixture>;

inline const Bytes kFF = tools::all_ff(4);

}  // namespace search_test
