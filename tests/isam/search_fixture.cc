/*
 * Builds small one-index file sets on disk and runs the engine that opens them. A test fills in
 * the fields of a OneIndexSet; open() derives both headers from them, writes the two files and
 * passes a matching definition to isam_open_set, while open_written() leaves out the writing so
 * that a test can alter the files first. Headers and definition take their mode from the engine's
 * variant, so the engine must be initialized before a set is written or opened, which EngineTest
 * does in SetUp.
 */
#include "tests/isam/search_fixture.h"

#include <fstream>
#include <iterator>

#include "host/fault_injection.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/file_bytes.h"

namespace search_test {

// One directory serves the whole test program, so two sets with the same name share their files.
const std::string& scratch_dir() {
  static const ScratchDir dir("tobrax-search");
  return dir.path();
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes read_file(const std::string& path) { return test_support::read_bytes_or<Bytes>(path, {}); }

void patch(const std::string& path, uint64_t offset, const Bytes& bytes) {
  ASSERT_EQ(tools::patch_file(path, offset, bytes), "");
}

OneIndexSet::OneIndexSet(Engine& e, const std::string& name)
    : engine(e), base(scratch_dir() + "/" + name) {
  shape.node_size = 128;
  shape.key_length = 4;
}

// k must be at least 1. With 16-byte records, record 3 starts 32 bytes behind the header.
uint32_t OneIndexSet::record_position(int k) const {
  return tools::kHeaderSize + static_cast<uint32_t>(k - 1) * record_length;
}

tools::HeaderFields OneIndexSet::data_header() const {
  tools::HeaderFields h = tools::data_header(record_length, shape.node_size);
  h.mode = set_mode(engine);
  if (!records.empty()) {
    // The logical end is the position of the last byte in use, not the one after it: two 16-byte
    // records end at header size + 31.
    h.logical_end = static_cast<int32_t>(record_position(static_cast<int>(records.size())) +
                                         record_length - 1);
  }
  h.physical_end = h.logical_end;
  h.active_count = static_cast<int32_t>(records.size());
  return h;
}

tools::HeaderFields OneIndexSet::index_header() const {
  tools::HeaderFields h = tools::index_header(shape, 0, 0, root);
  h.mode = set_mode(engine);
  return h;
}

void OneIndexSet::write() const {
  std::vector<tools::Placed> placed;
  for (size_t k = 1; k <= records.size(); ++k) {
    placed.push_back({record_position(static_cast<int>(k)), records[k - 1]});
  }
  ASSERT_EQ(tools::write_file(dat_path(), tools::data_file_image(data_header(), placed)), "");
  ASSERT_EQ(tools::write_file(idx_path(),
                              tools::index_file_image({index_header()}, shape, nodes)),
            "");
}

int16_t OneIndexSet::open() {
  write();
  return open_written();
}

int16_t OneIndexSet::open_written() {
  if (segments.empty()) {
    // With duplicates the last 4 bytes of the key are not taken from the record, so the segment is
    // shorter. The segment stays for later opens, even if the key length changes.
    const int16_t key_bytes = static_cast<int16_t>(shape.key_length - (shape.duplicates ? 4 : 0));
    segments.push_back({0, key_bytes, 0});
  }
  index_def.key_length = static_cast<int16_t>(shape.key_length);
  index_def.duplicates = shape.duplicates ? 1 : 0;
  index_def.null_key_check = null_key_check;
  index_def.fill_byte = fill_byte;
  index_def.segment_count = static_cast<int16_t>(segments.size());
  index_def.segments = segments.data();
  index_def.index_name = "test_index";

  def.base_name = base.c_str();
  def.file_number = -1;
  def.record_length = record_length;
  def.data_mode = set_mode(engine);
  def.index_count = 1;
  def.index_mode = set_mode(engine);
  def.indexes = &index_def;
  def.first_field_name = "first";
  def.last_field_name = "last";
  return isam_open_set(engine, def);
}

tools::NodeContent leaf(std::vector<tools::NodeEntry> entries, Bytes high_key, uint32_t right) {
  tools::NodeContent node;
  node.leaf = true;
  node.right = right;
  node.entries = std::move(entries);
  node.high_key = std::move(high_key);
  return node;
}

tools::NodeContent branch(std::vector<tools::NodeEntry> entries, uint32_t right) {
  tools::NodeContent node;
  node.leaf = false;
  node.right = right;
  node.entries = std::move(entries);
  return node;
}

void EngineTest::SetUp() {
  // A fault left armed by an earlier test would otherwise strike while the engine starts.
  host::fault_disarm();
  engine_init(e, variant(), test_fatal_hooks());
  ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
}

void EngineTest::TearDown() {
  // Disarmed first, so that closing does not run into a fault the test armed.
  host::fault_disarm();
  isam_close_all(e);
}

}  // namespace search_test
