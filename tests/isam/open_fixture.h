// Fixtures shared by the open_ and pool_ tests: a scratch directory, small
// file sets laid down with the file-set writer, an engine started for each
// test and reset after it, and a catcher for fatal stops.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/fault_injection.h"
#include "isam/engine_state.h"
#include "isam/file_set.h"
#include "tests/support/case_name.h"
#include "tests/support/engine_variants.h"
#include "tests/support/os_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_hooks.h"
#include "tools/fileset_writer.h"
#include "tests/support/file_bytes.h"

namespace fixture {

using tools::Bytes;
using tools::HeaderFields;

using ::ScratchDir;

inline Bytes read_all(const std::string& path) {
  return test_support::read_bytes_or<Bytes>(path, {});
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
  ASSERT_EQ(tools::write_file(path, bytes), "");
}

inline void write_image(const std::string& path, const tools::FileImage& image) {
  ASSERT_EQ(tools::write_file(path, image), "");
}

inline void patch(const std::string& path, uint64_t offset, const Bytes& bytes) {
  ASSERT_EQ(tools::patch_file(path, offset, bytes), "");
}

// A fixed-length data file of 128-byte records: the header and two records.
inline HeaderFields data_header() { return tools::data_header(128, 1024); }

inline tools::FileImage data_image(const HeaderFields& h) {
  return tools::data_file_image(h, {{64, Bytes(128, 0x5A)}, {192, Bytes(128, 0xA5)}});
}

// The shape of every index member of these fixtures: 8-byte keys without
// duplicates in 128-byte nodes.
inline tools::IndexShape small_shape() {
  tools::IndexShape shape;
  shape.node_size = 128;
  shape.key_length = 8;
  return shape;
}

// The header block of an index file with `members` further members.
inline std::vector<HeaderFields> index_headers(int16_t members) {
  std::vector<HeaderFields> headers;
  for (int16_t i = 0; i <= members; ++i) {
    headers.push_back(tools::index_header(small_shape(), i, members, 0));
  }
  return headers;
}

inline tools::FileImage index_image(const std::vector<HeaderFields>& headers) {
  return tools::index_file_image(headers, small_shape(), {});
}

using ::fatal_stop_of;

inline constexpr char kOthersShutOut[] =
    "the engine's open of the file denies the test's own open on this system";

// Every test runs on a freshly made and started engine of its variant (12
// buffers, 9 files, 8 sectors: 12 slots), which is shut down again
// afterwards. Files a test opened outside a file set are closed too, so no
// handle outlives its test.
class EngineTest : public test_support::VariantFixture {
 protected:
  void SetUp() override {
    host::fault_disarm();
    engine_init(e, variant(), test_fatal_hooks());
    ASSERT_EQ(isam_start(e, 12, 9, 8), 0);
  }
  void TearDown() override {
    host::fault_disarm();
    for (int16_t f = 0; f < e.file_count; ++f) {
      const FileControl& slot = e.file_controls[f];
      if (slot.status == 'y' && e.set_open[f] == 0 && hdr_member_number(slot.header) == 0) {
        fatal_stop_of([this, f] { file_close(e, f); });
      }
    }
    isam_close_all(e);
  }

  // Where the operating system enforces the DOS sharing modes (Windows),
  // the shared-access engine opens a file with neither `shared` nor
  // `read_only` denying every other open, as DOS with SHARE does, so a test
  // that reads or changes such a file beside the engine cannot run there:
  // it skips (kOthersShutOut). The refusal itself is tested in tests/host.
  bool others_shut_out(uint16_t mode) const {
    return shared_access() && (mode & (shared | read_only)) == 0 &&
           test_support::sharing_enforced();
  }

  Engine& e = test_support::test_engine();
  ScratchDir dir{"tobrax-open"};
};

// Calls of one kind of host operation made while run runs.
template <class Run>
long host_calls(host::Op op, Run&& run) {
  const long before = host::fault_calls(op);
  run();
  return host::fault_calls(op) - before;
}

// Names a case parameterised by an open mode: "Permanent", "SharedPermanent".
inline std::string mode_name(const ::testing::TestParamInfo<uint16_t>& param_info) {
  return std::string((param_info.param & shared) != 0 ? "Shared" : "") +
         ((param_info.param & permanent) != 0 ? "Permanent" : "Temporary");
}

inline Bytes header_image(int16_t f) {
  const uint8_t* h = test_support::test_engine().file_controls[f].header;
  return Bytes(h, h + kHeaderSize);
}

}  // namespace fixture
