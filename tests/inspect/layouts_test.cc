// tobrax-inspect on every layout the builder makes: check finds each set
// sound with exactly the notes its layout leaves (one per half-done split,
// one per entry naming a deleted record), tree shows the builder's levels
// node for node, header shows the builder's header fields, and no command
// changes a byte or a modification time of the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/inspect/inspect_run.h"
#include "tests/support/scratch_dir.h"
#include "tools/userset_builder.h"

namespace inspect_test {
namespace {

constexpr uint32_t kUsers = 600;

// One row of the table below. The name ends up in the test's name, so it must be unique and use
// letters, digits and underscores only. A deleted_every of 0 means that no record is deleted.
struct Layout {
  const char* name;
  tools::UsersetOptions options;
  uint32_t deleted_every = 0;
};

// googletest finds this overload through the namespace of Layout and prints the row's name in
// failures, not the raw bytes of the struct.
void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// Starts from the default options, so that a row states just what it changes. The parameter is a
// plain function pointer, so the lambdas in the table cannot capture anything.
tools::UsersetOptions with(void (*change)(tools::UsersetOptions&)) {
  tools::UsersetOptions o;
  change(o);
  return o;
}

const Layout kLayouts[] = {
    {"plain", {}},
    {"nodes_of_256", with([](tools::UsersetOptions& o) { o.node_size = 256; })},
    {"leading_compression", with([](tools::UsersetOptions& o) { o.compression = 0x04; })},
    {"trailing_compression",
     with([](tools::UsersetOptions& o) { o.compression = 0x08; o.node_size = 512; })},
    {"both_compressions", with([](tools::UsersetOptions& o) { o.compression = 0x0C; })},
    {"backward_keys", with([](tools::UsersetOptions& o) { o.backward_keys = true; })},
    {"three_entries_per_node", with([](tools::UsersetOptions& o) { o.entries_per_node = 3; })},
    {"mode_word_of_tobraxm", with([](tools::UsersetOptions& o) { o.mode = 3; })},
    {"deleted_indexed", {}, 7},
    {"deleted_unindexed", with([](tools::UsersetOptions& o) { o.index_deleted = false; }), 7},
    {"leaf_split", with([](tools::UsersetOptions& o) { o.split = tools::SplitState::leaf_split; })},
    {"branch_split",
     with([](tools::UsersetOptions& o) {
       o.split = tools::SplitState::branch_split;
       // At 4 entries a node, 600 keys need some 150 leaves, so there are branch levels above them
       // for the split to fall in.
       o.entries_per_node = 4;
     })},
    {"compressed_split_with_deleted",
     with([](tools::UsersetOptions& o) {
       o.compression = 0x0C;
       o.node_size = 256;
       o.split = tools::SplitState::leaf_split;
       // Binary 101 picks indexes 0 and 2. The others stay whole, which tests that a half-done
       // split is reported for the right index.
       o.split_indexes = 0x05;
     }),
     5},
};

// Builds a fresh set for each test and keeps the builder's own report as the expected answer, so
// the tests compare the tool with what was written and hold no node numbers of their own.
class Layouts : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    tools::SyntheticOptions synth;
    synth.deleted_every = GetParam().deleted_every;
    base_ = dir_.file("USERS");
    // The builder returns an empty string on success and an error text otherwise. A fatal failure
    // here makes googletest skip the test body, so no test reads a report that was not filled in.
    ASSERT_EQ(tools::build_synthetic_userset(base_, kUsers, GetParam().options, synth, &report_),
              "");
    // Integer division matches one deletion in each full group: 600 users with every 7th deleted
    // give 85, and every 5th give 120. The test for 0 also avoids dividing by zero.
    deleted_ = synth.deleted_every == 0 ? 0 : kUsers / synth.deleted_every;
    // Must follow the build, since run_json compares the set with this snapshot after each
    // command.
    before_ = set_state(base_);
  }

  // Runs one command in the scratch directory, which is why the tests can name the set as plain
  // USERS. The checks in here do not stop the test, so a caller must still make sure that the
  // result is an object before it looks inside.
  Json run_json(const std::vector<std::string>& args, int status) {
    const test_support::LimitedRun run = run_inspect(args, dir_.path());
    EXPECT_EQ(run.exit_status, status) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(set_state(base_) == before_) << args[0] << " changed the files";
    return json_of(run);
  }

  bool split_in(int index) const {
    // The shift binds tighter than the mask, so this reads bit number index: 0x05 gives true for
    // 0, false for 1 and true for 2. The first condition is needed because the bits mean nothing
    // when no split was asked for.
    return GetParam().options.split != tools::SplitState::none &&
           (GetParam().options.split_indexes >> index & 1) != 0;
  }

  ScratchDir dir_{"tobrax-inspect"};
  std::string base_;
  tools::UsersetReport report_;
  uint32_t deleted_ = 0;
  SetState before_;
};

TEST_P(Layouts, CheckFindsTheSetSoundWithTheNotesItsLayoutLeaves) {
  const Json doc = run_json({"check", "--json", "--max", "0", "USERS"}, 0);
  ASSERT_TRUE(doc.is_object());
  EXPECT_TRUE(doc["sound"].get<bool>());
  EXPECT_EQ(doc["damage"], 0);
  const bool indexed = GetParam().options.index_deleted;
  long expected_notes = 0;
  for (int i = 0; i < tools::kUserIndexCount; ++i) {
    const Json& index = doc["indexes"][i];
    EXPECT_EQ(index["name"], tools::user_index_name(i));
    EXPECT_EQ(index["entries"], report_.indexes[i].key_count);
    EXPECT_EQ(index["levels"], report_.indexes[i].levels.size());
    // With index_deleted off the deleted records are still in the data file, but no entry names
    // them, so they add to the record count below and not to the notes.
    EXPECT_EQ(index["entries_naming_deleted_records"], indexed ? deleted_ : 0);
    // Deleted records count once per index, because each index has its own entry for them. In
    // compressed_split_with_deleted, indexes 0 and 2 add 120 + 1 notes each and any other index
    // adds 120.
    expected_notes += (indexed ? deleted_ : 0) + (split_in(i) ? 1 : 0);
  }
  EXPECT_EQ(doc["notes"], expected_notes);
  EXPECT_EQ(doc["records"]["deleted"], deleted_);
  EXPECT_EQ(doc["records"]["active"], kUsers - deleted_);
}

TEST_P(Layouts, TreeShowsTheBuildersLevelsNodeForNode) {
  const Json doc = run_json({"tree", "--json", "USERS"}, 0);
  ASSERT_TRUE(doc.is_object());
  for (int i = 0; i < tools::kUserIndexCount; ++i) {
    SCOPED_TRACE(tools::user_index_name(i));
    const tools::BuiltIndex& built = report_.indexes[i];
    const Json& levels = doc["indexes"][i]["levels"];
    ASSERT_EQ(levels.size(), built.levels.size());
    for (size_t l = 0; l < levels.size(); ++l) {
      // The builder lists its levels from the leaves up and the tool from the root down. With
      // three levels, the tool's level 0 is compared with built.levels[2], and its level 2 with
      // built.levels[0].
      const std::vector<uint32_t>& nodes = built.levels[built.levels.size() - 1 - l];
      EXPECT_EQ(levels[l]["nodes"], nodes.size()) << "level " << l + 1;
      EXPECT_EQ(levels[l]["leaf"], l + 1 == levels.size());
      // The split is charged to the level that holds the new right-hand node, so a leaf split
      // shows up on the last level and a branch split on a higher one.
      const bool holds_sibling =
          split_in(i) && std::find(nodes.begin(), nodes.end(), built.split_sibling) != nodes.end();
      EXPECT_EQ(levels[l]["half_done_splits"], holds_sibling ? 1 : 0) << "level " << l + 1;
    }
    // Only the leaf level is compared with the key count, since entries higher up lead to nodes
    // and not to records.
    EXPECT_EQ(levels.back()["entries"], built.key_count);
  }
}

TEST_P(Layouts, HeaderShowsEveryFieldTheBuilderWrote) {
  const Json doc = run_json({"header", "--json", "USERS"}, 0);
  ASSERT_TRUE(doc.is_object());
  const Json& headers = doc["headers"];
  ASSERT_EQ(headers.size(), 1u + tools::kUserIndexCount);
  for (size_t h = 0; h < headers.size(); ++h) {
    // The data file's header comes first and the index headers follow in index order, so header h
    // belongs to index h - 1. The size check above keeps that subtraction within index_headers.
    const tools::HeaderFields& f = h == 0 ? report_.data_header : report_.index_headers[h - 1];
    const Json& got = headers[h]["fields"];
    SCOPED_TRACE(headers[h]["file"].get<std::string>() + " " + std::to_string(h));
    EXPECT_EQ(got["hdr_magic"], f.magic);
    EXPECT_EQ(got["hdr_node_size"], f.node_size);
    EXPECT_EQ(got["hdr_record_length"], f.record_length);
    EXPECT_EQ(got["hdr_extend_size"], f.extend_size);
    EXPECT_EQ(got["hdr_mode"], f.mode);
    EXPECT_EQ(got["hdr_file_type"], f.file_type);
    EXPECT_EQ(got["hdr_update_flag"], f.update_flag);
    EXPECT_EQ(got["hdr_key_type"], f.key_type);
    EXPECT_EQ(got["hdr_duplicates"], f.duplicates);
    EXPECT_EQ(got["hdr_active_count"], f.active_count);
    EXPECT_EQ(got["hdr_deleted_head"], f.deleted_head);
    EXPECT_EQ(got["hdr_logical_end"], f.logical_end);
    EXPECT_EQ(got["hdr_physical_end"], f.physical_end);
    EXPECT_EQ(got["hdr_serial"], f.serial);
    EXPECT_EQ(got["hdr_root"], f.root);
    EXPECT_EQ(got["hdr_leaf_bytes"], f.leaf_bytes);
    EXPECT_EQ(got["hdr_branch_bytes"], f.branch_bytes);
    EXPECT_EQ(got["hdr_leaf_slots"], f.leaf_slots);
    EXPECT_EQ(got["hdr_branch_slots"], f.branch_slots);
    EXPECT_EQ(got["hdr_key_length"], f.key_length);
    EXPECT_EQ(got["hdr_member_count"], f.member_count);
    EXPECT_EQ(got["hdr_member_number"], f.member_number);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBuilderLayout, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& layout) {
                           return std::string(layout.param.name);
                         });

}  // namespace
}  // namespace inspect_test
