// Fixtures of the search, entry and key-building tests: small file sets of one
// data file and one index, laid down with the file-set writer in a scratch
// directory and opened through isam_open_set on a freshly started engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isam/engine_state.h"
#include "tests/support/case_name.h"
#include "tests/support/engine_variants.h"
#include "tests/support/test_hooks.h"
#include "tools/fileset_writer.h"

namespace search_test {

using tools::Bytes;

// The mode of the fixtures' file sets: what the program of the engine's
// variant itself opens with.
inline uint16_t set_mode(const Engine& e) { return e.shared_access ? 0x03 : 0x32; }

// A scratch directory under /tmp, created on first use and removed when the
// test program ends.
const std::string& scratch_dir();

Bytes text(const std::string& s);  // the bytes of s, no terminator
Bytes read_file(const std::string& path);
void patch(const std::string& path, uint64_t offset, const Bytes& bytes);

// A data file and an index file holding one index, opened in the engine
// given, with the mode of its variant. Tests fill in the fields, then
// write() and open(). Records go at record_position(k), k from 1; the data
// header's logical end covers the records given.
struct OneIndexSet {
  OneIndexSet(Engine& engine, const std::string& name);

  Engine& engine;

  std::string base;  // path without extension
  tools::IndexShape shape;
  uint16_t record_length = 16;
  std::vector<Bytes> records;          // record k is records[k - 1]
  std::vector<tools::PlacedNode> nodes;
  int32_t root = 0;
  // The index's definition; by default one segment (0, key bytes, 0), so a
  // record that starts with its key builds that key again.
  std::vector<KeySegment> segments;
  int16_t null_key_check = 0;
  uint8_t fill_byte = 0x20;

  uint32_t record_position(int k) const;
  tools::HeaderFields data_header() const;
  tools::HeaderFields index_header() const;
  std::string dat_path() const { return base + ".DAT"; }
  std::string idx_path() const { return base + ".IDX"; }

  void write() const;
  // Writes the files and opens the set; returns isam_open_set's result.
  int16_t open();
  int16_t open_written();  // opens the files as they lie
  int16_t data_file() const { return def.assigned_number; }
  int16_t key_number() const { return static_cast<int16_t>(def.assigned_number + 1); }

  IsamIndexDef index_def{};
  IsamFileDef def{};
};

// A leaf and a non-leaf node of the fixtures' trees.
tools::NodeContent leaf(std::vector<tools::NodeEntry> entries, Bytes high_key,
                        uint32_t right = 0);
tools::NodeContent branch(std::vector<tools::NodeEntry> entries, uint32_t right = 0);

// Every test runs on a freshly made and started engine of its variant (12
// buffers, 9 files, 8 sectors), shut down again afterwards.
class EngineTest : public test_support::VariantFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  Engine& e = test_support::test_engine();
};

using test_support::CaseName;

using ::fatal_stop_of;

// The four indexes of the user file set, as the programs define them.
inline const KeySegment kUserSegments[] = {{16, 16, 0}, {0, 16, 0}};
inline const KeySegment kLevelSegments[] = {{102, 2, 0x18}, {16, 16, 0}};
inline const KeySegment kHandleSegments[] = {{32, 15, 2}};
inline const KeySegment kSequenceSegments[] = {{104, 4, 3}};
inline const IsamIndexDef kUserIndexes[] = {
    {32, 0, 0, 1, 0x20, 2, kUserSegments, "user_index"},
    {22, 0, 1, 1, 0x20, 2, kLevelSegments, "level_index"},
    {15, 0, 0, 1, 0x20, 1, kHandleSegments, "handle_index"},
    {4, 0, 0, 0, 0, 1, kSequenceSegments, "sequence_idx"},
};

}  // namespace search_test
