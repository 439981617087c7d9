// Retrieval at scale: user file sets of up to 100,000 users built by the
// user-set builder, in every compression, with forward and backward keys,
// several node sizes, few entries per node for tall trees, and trees that
// another program left in the middle of a split. Every user is
// found through user_index with its own record (and a sample through the
// three other indexes); keys between and beyond the users' keys are not found.
//
// Each set is built once, in the scratch directory, and removed afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/isam/search_fixture.h"
#include "tools/userset_builder.h"

namespace search_test {
namespace {

struct ScaleCase {
  const char* name;
  uint32_t users;
  uint16_t node_size;
  uint8_t compression;
  bool backward;
  int entries_per_node;  // 0: as many as fit
  tools::SplitState split = tools::SplitState::none;
};

// Four sets of 100,000 users, the others of 20,000 to keep the run short
// (also under the sanitizers). A build may cap the size of every set
// (TOBRAX_SCALE_LARGEST_SET): under Wine each read costs some forty times
// what it costs on Linux, under qemu-user the ARM builds' reads cost more
// too, and the engine's code is the same.
const ScaleCase kCases[] = {
    {"Full1024Both", 100000, 1024, 0x0C, false, 0},
    {"Full512Plain", 100000, 512, 0x00, false, 0},
    {"Full256Backward", 100000, 256, 0x00, true, 0},
    {"Full1024LeadTall", 100000, 1024, 0x04, false, 4},
    {"Node256Pad", 20000, 256, 0x08, false, 0},
    {"Node256Both", 20000, 256, 0x0C, false, 0},
    {"Node512Lead", 20000, 512, 0x04, false, 0},
    {"Node512BothTall", 20000, 512, 0x0C, false, 3},
    {"Node256PlainTallest", 20000, 256, 0x00, false, 2},
    {"Node1024BackwardTall", 20000, 1024, 0x00, true, 5},
    {"Node256PadTall", 20000, 256, 0x08, false, 2},
    // Every index left by another program in the middle of a split: a leaf,
    // or a node above the leaves, whose parent does not know its new sibling.
    {"LeafSplit", 5000, 256, 0x00, false, 4, tools::SplitState::leaf_split},
    {"LeafSplitBoth", 5000, 256, 0x0C, false, 4, tools::SplitState::leaf_split},
    {"BranchSplit", 5000, 512, 0x00, false, 3, tools::SplitState::branch_split},
    {"BranchSplitBoth", 5000, 512, 0x0C, false, 3, tools::SplitState::branch_split},
    {"BranchSplitBackward", 5000, 256, 0x00, true, 3, tools::SplitState::branch_split},
};

constexpr uint16_t kRecordLength = tools::kUserRecordLength;

uint32_t users_of(const ScaleCase& c) { return std::min<uint32_t>(c.users, TOBRAX_SCALE_LARGEST_SET); }

class ScaleRetrieval : public test_support::VariantAndCaseOf<EngineTest, ScaleCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const ScaleCase& c = the_case();
    base = scratch_dir() + "/" + c.name;
    tools::UsersetOptions options;
    options.node_size = c.node_size;
    options.compression = c.compression;
    options.backward_keys = c.backward;
    options.entries_per_node = c.entries_per_node;
    options.mode = set_mode(e);
    options.split = c.split;
    ASSERT_EQ(tools::build_synthetic_userset(base, users_of(c), options, {}, &report), "");
    data = read_file(report.data_path);

    def.base_name = base.c_str();
    def.file_number = -1;
    def.record_length = kRecordLength;
    def.data_mode = set_mode(e);
    def.index_count = 4;
    def.index_extend_size = 4096;
    def.index_mode = set_mode(e);
    def.indexes = kUserIndexes;
    def.first_field_name = "first";
    def.last_field_name = "fmes";
    ASSERT_EQ(isam_open_set(e, def), 0);
  }
  void TearDown() override {
    EngineTest::TearDown();
    std::filesystem::remove(report.data_path);
    std::filesystem::remove(report.index_path);
  }

  const uint8_t* record_of(uint32_t k) const { return data.data() + report.record_positions[k]; }
  int16_t key_number(int index) const {
    return static_cast<int16_t>(def.assigned_number + 1 + index);
  }

  // The retrieval's result for key in index; record receives the record.
  int16_t retrieve(int index, const uint8_t* key, uint8_t* record) const {
    return isam_retrieve_exact(e, key_number(index), key, record);
  }

  void every_user_is_found_with_its_own_record();
  void sampled_users_are_found_through_every_index();
  void keys_between_and_beyond_the_users_are_not_found();
  void keys_moved_by_the_split_are_found();

  std::string base;
  tools::UsersetReport report;
  Bytes data;
  IsamFileDef def{};
};

// The three checks share one build of the set.
TEST_P(ScaleRetrieval, FindsEveryUserAndNoOtherKey) {
  every_user_is_found_with_its_own_record();
  sampled_users_are_found_through_every_index();
  keys_between_and_beyond_the_users_are_not_found();
  if (the_case().split != tools::SplitState::none) keys_moved_by_the_split_are_found();
}

void ScaleRetrieval::keys_moved_by_the_split_are_found() {
  uint8_t record[kRecordLength];
  for (int index = 0; index < tools::kUserIndexCount; ++index) {
    const tools::BuiltIndex& built = report.indexes[index];
    ASSERT_NE(built.split_sibling, 0u) << "index " << index << " was not left mid-split";
    EXPECT_EQ(retrieve(index, built.moved_key.data(), record), 0) << "index " << index;
  }
}

void ScaleRetrieval::every_user_is_found_with_its_own_record() {
  const uint32_t users = users_of(the_case());
  uint8_t record[kRecordLength];
  uint32_t failures = 0;
  uint32_t first_failure = 0;
  for (uint32_t k = 0; k < users; ++k) {
    const tools::User u = tools::synthetic_user(k);
    const Bytes key = tools::user_name_key(u.first, u.last);
    const bool ok = retrieve(tools::kUserIndex, key.data(), record) == 0 &&
                    std::equal(record, record + kRecordLength, record_of(k));
    if (!ok && failures++ == 0) first_failure = k;
  }
  EXPECT_EQ(failures, 0u) << "first failing user " << first_failure << ", error "
                          << e.isam_error << " on file " << e.isam_error_file;
}

void ScaleRetrieval::sampled_users_are_found_through_every_index() {
  const uint32_t users = users_of(the_case());
  uint8_t record[kRecordLength];
  uint8_t key[kMaxKeyLength];
  for (uint32_t k = 0; k < users; k += 101) {
    for (int index = 0; index < tools::kUserIndexCount; ++index) {
      ASSERT_TRUE(tools::build_user_key(index, record_of(k), report.record_positions[k], key));
      ASSERT_EQ(retrieve(index, key, record), 0) << "user " << k << ", index " << index;
      ASSERT_TRUE(std::equal(record, record + kRecordLength, record_of(k)))
          << "user " << k << ", index " << index;
    }
  }
}

void ScaleRetrieval::keys_between_and_beyond_the_users_are_not_found() {
  const uint32_t users = users_of(the_case());
  uint8_t record[kRecordLength];
  std::vector<Bytes> absent = {Bytes(32, 0x00), Bytes(32, 0xFF), Bytes(32, 'Z'),
                               Bytes(32, ' ')};
  for (uint32_t k = 0; k < users; k += 97) {
    const tools::User u = tools::synthetic_user(k);
    Bytes key = tools::user_name_key(u.first, u.last);
    key[31] = 0x01;  // just above this user's key (below it when compared backward)
    absent.push_back(key);
    key = tools::user_name_key(u.first, u.last);
    key[3] = '@';  // no name holds this letter
    absent.push_back(key);
  }
  uint32_t found = 0;
  for (const Bytes& key : absent) {
    if (retrieve(tools::kUserIndex, key.data(), record) != 101 ||
        e.isam_error_file != key_number(tools::kUserIndex)) {
      ++found;
    }
  }
  EXPECT_EQ(found, 0u);
}

TOBRAX_ENGINE_CASES(ScaleRetrieval, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace search_test
