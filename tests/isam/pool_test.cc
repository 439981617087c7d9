// The node buffer pool: hits and misses, least-recently-used replacement,
// the stamp clock, reading nodes, writing changed nodes back, and the
// re-reads and fatal stops of the shared-access build.
#include <algorithm>
#include <string>
#include <vector>

#include "isam/fatal_codes.h"
#include "isam/file_set.h"
#include "isam/node_format.h"
#include "isam/node_pool.h"
#include "tests/isam/open_fixture.h"

namespace {

using fixture::Bytes;
using fixture::fatal_stop_of;
using fixture::host_calls;

constexpr int kNodes = 14;       // nodes 0..13 of member 0
constexpr int kMemberNode = 14;  // node 14 belongs to member 1

// Byte position of node k: node 0 lies at 256, node 12 at 1792 and member 1's node 14 at 2048.
int32_t node_at(int k) { return 256 + 128 * k; }

// USERS.IDX at slot 0: the own index and member 1, 128-byte nodes, node k
// of member 0 at 256 + 128 k telling itself apart by its entry count k + 1.
class PoolTestFixture : public fixture::EngineTest {
 protected:
  // Writes the image and then opens it at slot 0. shape runs after the mode has been set in the
  // headers, so it can override any field. It is a plain function pointer, so a lambda passed here
  // cannot capture.
  void open_index(uint16_t mode, void (*shape)(std::vector<fixture::HeaderFields>&) = nullptr) {
    std::vector<fixture::HeaderFields> headers = fixture::index_headers(1);
    for (auto& h : headers) h.mode = mode;
    if (shape != nullptr) shape(headers);
    std::vector<tools::PlacedNode> nodes;
    for (int k = 0; k < kNodes; ++k) {
      tools::NodeContent node;
      // Counts start at 1, so a node that was really read differs from a header that was merely
      // zeroed.
      node.entry_count_override = static_cast<uint16_t>(k + 1);
      nodes.push_back({static_cast<uint32_t>(node_at(k)), node});
    }
    tools::NodeContent member_node;
    member_node.member = 1;
    nodes.push_back({static_cast<uint32_t>(node_at(kMemberNode)), member_node});
    path_ = dir.file("USERS.IDX");
    fixture::write_image(path_, tools::index_file_image(headers, fixture::small_shape(), nodes));
    ASSERT_EQ(file_open(e, 0, path_.c_str(), mode), 0);
  }
  // Asks through the control block of the given member, which need not be the member the node
  // belongs to; the fatal 231 test relies on that.
  NodeBuffer* fetch(int k, int16_t member = 0) {
    return node_fetch(e, node_at(k), e.file_controls[member]);
  }
  // Changes bytes 8 and 9 of the node, the low byte first, in the file alone. A copy already in
  // the pool keeps its old count until it is read again.
  void set_entry_count_on_disk(int k, uint16_t count) {
    Bytes bytes(2);
    put_u16le(bytes.data(), count);
    fixture::patch(path_, static_cast<uint64_t>(node_at(k) + 8), bytes);
  }
  Bytes node_on_disk(int k) const {
    const Bytes file = fixture::read_all(path_);
    return Bytes(file.begin() + node_at(k), file.begin() + node_at(k) + 128);
  }
  // Both conditions are needed: a file opened without the shared bit is served from the pool even
  // in the shared-access build.
  bool rereads(uint16_t mode) const { return shared_access() && (mode & shared) != 0; }

  std::string path_;
};

using PoolTest = test_support::VariantOf<PoolTestFixture>;

class PoolModes : public test_support::VariantAndCaseOf<PoolTestFixture, uint16_t> {};

TEST_P(PoolModes, ThirteenthNodeReusesTheFirstSlot) {
  const uint16_t mode = the_case();
  // Tests that read or patch the open file around the engine skip where others are shut out. Tests
  // that go through the engine alone run in all cases.
  if (others_shut_out(mode)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(mode);
  for (int k = 0; k < 12; ++k) {
    NodeBuffer* b = fetch(k);
    ASSERT_EQ(b, &e.node_buffers[k]) << "unused slots go first, in table order";
    EXPECT_EQ(b->header.entry_count, k + 1);
  }
  // Twelve fetches have filled the table and buffer 0 carries the oldest stamp, so node 12
  // replaces node 0 there, with count 13.
  EXPECT_EQ(fetch(12), &e.node_buffers[0]);
  EXPECT_EQ(e.node_buffers[0].header.entry_count, 13);

  set_entry_count_on_disk(1, 99);  // another node changes node 1
  NodeBuffer* again = nullptr;
  // Node 1 is still in buffer 1, so this fetch is a hit. Without re-reading it costs no read and
  // shows the old count 2; with re-reading it costs one read into the same buffer and shows 99.
  const long reads = host_calls(host::Op::read, [&] { again = fetch(1); });
  EXPECT_EQ(again, &e.node_buffers[1]);
  EXPECT_EQ(reads, rereads(mode) ? 1 : 0);
  EXPECT_EQ(again->header.entry_count, rereads(mode) ? 99 : 2);
}

// The stop depends on the build alone and not on the file's mode, so the shared-access build stops
// with 208 for a permanent file too. The other build hands back the changed buffer as an ordinary
// hit.
TEST_P(PoolModes, ChangedBufferHitIsFatalInTheSharedBuild) {
  open_index(the_case());
  NodeBuffer* b = fetch(3);
  b->changed = 'y';
  NodeBuffer* hit = nullptr;
  const int16_t stop = fatal_stop_of([&] { hit = fetch(3); });
  if (shared_access()) {
    EXPECT_EQ(stop, 208);
  } else {
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(hit, b);
  }
  // Takes the mark back so that later steps do not meet a changed buffer that this test made up.
  b->changed = 'n';
}

// The header fields live in a copy beside the image, and the write-back must put both on disk in
// one write. The new count is set in the copy only, so finding 0x02 and 0x01 at bytes 8 and 9
// proves that the copy was merged into the image.
TEST_P(PoolModes, WriteBackPutsTheImageAndHeaderCopyOnDisk) {
  const uint16_t mode = the_case();
  if (others_shut_out(mode)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(mode);
  NodeBuffer* b = fetch(3);
  b->header.entry_count = 0x0102;
  b->image[40] = 0xAB;
  b->changed = 'y';
  // Taken before the write, so the comparison also catches any byte that changes without being
  // asked to. Node 4 does the same for the neighbouring bytes.
  Bytes expected = node_on_disk(3);
  expected[8] = 0x02;
  expected[9] = 0x01;
  expected[40] = 0xAB;
  const Bytes other_node = node_on_disk(4);

  const long writes = host_calls(host::Op::write, [&] { EXPECT_EQ(node_write_back(e, *b), 0); });
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(node_on_disk(3), expected);
  EXPECT_EQ(node_on_disk(4), other_node);
  EXPECT_EQ(b->changed, 'n');
  // A file that is re-read gives up the buffer's claim to the node after the write, with -1 for
  // file and position; otherwise the buffer still holds node 3 and can be hit.
  EXPECT_EQ(b->node_file, rereads(mode) ? -1 : 0);
  EXPECT_EQ(b->node_position, rereads(mode) ? -1 : node_at(3));
}

TEST_P(PoolModes, ChangedVictimIsWrittenBackBeforeReuse) {
  if (others_shut_out(the_case())) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(the_case());
  for (int k = 0; k < 12; ++k) ASSERT_NE(fetch(k), nullptr);
  // Marks the buffer that the next miss will pick. The order matters: byte 50 must reach node 0's
  // place on disk before node 12 overwrites the image, or the change is lost.
  e.node_buffers[0].image[50] = 0xCD;
  e.node_buffers[0].changed = 'y';
  EXPECT_EQ(fetch(12), &e.node_buffers[0]);
  EXPECT_EQ(node_on_disk(0)[50], 0xCD);
  EXPECT_EQ(e.node_buffers[0].header.entry_count, 13);
  EXPECT_EQ(e.node_buffers[0].changed, 'n');
}

TOBRAX_ENGINE_CASES(PoolModes, ::testing::Values(permanent, shared | permanent),
                    fixture::mode_name);

// When the victim cannot be written, the fetch returns null with file error 37 and leaves the
// victim as it was: still node 0 and still marked changed, so its content is not dropped.
TEST_P(PoolTest, FailedVictimWriteBackFailsTheFetch) {
  open_index(permanent);
  for (int k = 0; k < 12; ++k) ASSERT_NE(fetch(k), nullptr);
  e.node_buffers[0].changed = 'y';
  host::fault_arm(host::Op::write, 1, 28);
  EXPECT_EQ(fetch(12), nullptr);
  EXPECT_EQ(e.file_error, 37);
  EXPECT_EQ(e.node_buffers[0].node_position, node_at(0));
  EXPECT_EQ(e.node_buffers[0].changed, 'y');
  e.node_buffers[0].changed = 'n';
}

// Ten buffers hold stamp 50, while 4 and 9 share the smallest, 7. The first miss takes buffer 4
// and stamps it afresh, which leaves 9 alone with 7 for the second miss.
TEST_P(PoolTest, EqualSmallestStampsTakeTheFirstInTable) {
  open_index(permanent);
  for (int k = 0; k < 12; ++k) ASSERT_NE(fetch(k), nullptr);
  for (int i = 0; i < 12; ++i) e.node_buffers[i].node_stamp = 50;
  e.node_buffers[4].node_stamp = 7;
  e.node_buffers[9].node_stamp = 7;
  EXPECT_EQ(fetch(12), &e.node_buffers[4]);
  EXPECT_EQ(fetch(13), &e.node_buffers[9]);
}

// Node 20 would lie at 2816, while the last node written ends at 2176. The failed read must leave
// the buffer without a node; if it kept the position, the second fetch would hit an image that was
// never filled.
TEST_P(PoolTest, FailedReadLeavesNoImageToHit) {
  if (others_shut_out(permanent)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(permanent);
  const int beyond = 20;  // past the end of the file
  EXPECT_EQ(fetch(beyond), nullptr);
  EXPECT_EQ(e.file_error, 36);
  EXPECT_EQ(e.node_buffers[0].node_file, -1);
  EXPECT_EQ(e.node_buffers[0].node_position, 0);

  // Puts a node where there was none. Exactly one read and the count 42 show that the second fetch
  // went to the file.
  Bytes node(128, 0);
  node[8] = 42;
  fixture::patch(path_, static_cast<uint64_t>(node_at(beyond)), node);
  NodeBuffer* b = nullptr;
  const long reads = host_calls(host::Op::read, [&] { b = fetch(beyond); });
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(b->header.entry_count, 42);
}

// The member number inside the node must match the control block it is fetched through. Both
// directions are tried: member 1's node through slot 0, and member 0's node through slot 1.
TEST_P(PoolTest, NodeOfAnotherMemberIsFatal231) {
  open_index(permanent);
  EXPECT_EQ(fatal_stop_of([&] { fetch(kMemberNode, 0); }), 231);
  EXPECT_EQ(fatal_stop_of([&] { fetch(0, 1); }), 231);
  NodeBuffer* b = fetch(kMemberNode, 1);  // through the member's own slot
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->node_file, 1);
  EXPECT_EQ(b->header.member, 1);
}

// Nodes here start at 256, so position 0 can never name one; the fetch stops instead of reading
// there.
TEST_P(PoolTest, PositionZeroIsFatal237) {
  open_index(permanent);
  EXPECT_EQ(fatal_stop_of([this] { node_fetch(e, 0, e.file_controls[0]); }), 237);
}

// The buffer was fetched for member 0, but its header copy now says 1. The write-back stops on the
// mismatch.
TEST_P(PoolTest, WriteBackOfAMisnumberedNodeIsFatal230) {
  open_index(permanent);
  NodeBuffer* b = fetch(2);
  b->header.member = 1;
  b->changed = 'y';
  EXPECT_EQ(fatal_stop_of([&] { node_write_back(e, *b); }), 230);
  b->changed = 'n';
}

// ---------------------------------------------------------------------------
// What a read takes from the member's header.

struct ShapeCase {
  // leaf_byte is put into the node and duplicates into the header; layout, slots and capacity are
  // what the buffer must show after the read.
  const char* name;
  uint8_t leaf_byte;
  uint8_t duplicates;
  uint8_t layout;
  int16_t slots, capacity;
};

class ReadShape : public test_support::VariantAndCaseOf<PoolTestFixture, ShapeCase> {};

// Only a leaf byte of exactly 1 selects the leaf figures 11 and 333; 0 and 2 both select the
// branch figures 22 and 444. Without duplicates the layout is 1 for either kind; with them it is 0
// for a leaf and 3 for a branch.
TEST_P(ReadShape, LeafOrBranchFiguresAndLayout) {
  if (others_shut_out(permanent)) GTEST_SKIP() << fixture::kOthersShutOut;
  // Static so that the lambda below can use it without a capture. It is assigned separately
  // because a static initializer would run for the first case only.
  static ShapeCase current;
  current = the_case();
  open_index(permanent, [](std::vector<fixture::HeaderFields>& h) {
    h[0].leaf_slots = 11;
    h[0].branch_slots = 22;
    h[0].leaf_bytes = 333;
    h[0].branch_bytes = 444;
    h[0].duplicates = current.duplicates;
    h[0].key_type = 0x1D;
    h[0].key_length = 12;
  });
  Bytes leaf_byte{current.leaf_byte};
  // Byte 12 of the node is its leaf byte. It is patched before node 5 is first fetched, so the
  // read sees it.
  fixture::patch(path_, static_cast<uint64_t>(node_at(5) + 12), leaf_byte);
  // Buffer 0 is the first unused one and so receives the node. The nines planted in it show that a
  // read resets the cursor fields to 0.
  NodeBuffer& victim = e.node_buffers[0];
  victim.entry_offset = 9;
  victim.entry_size = 9;
  victim.current_entry = 9;

  ASSERT_EQ(fetch(5), &victim);
  EXPECT_EQ(victim.entry_layout, current.layout);
  EXPECT_EQ(victim.high_key_slot, current.slots);
  EXPECT_EQ(victim.byte_capacity, current.capacity);
  // Only the two compression bits of the key type are kept: 0x1D and 0x0C give 0x0C.
  EXPECT_EQ(victim.compression, 0x0C);
  EXPECT_EQ(victim.node_key_length, 12);
  EXPECT_EQ(victim.entry_offset, 0);
  EXPECT_EQ(victim.entry_size, 0);
  EXPECT_EQ(victim.current_entry, 0);
  EXPECT_EQ(victim.changed, 'n');
}

TOBRAX_ENGINE_CASES(ReadShape,
                    ::testing::Values(ShapeCase{"Leaf", 1, 0, 1, 11, 333},
                                      ShapeCase{"LeafWithDuplicates", 1, 1, 0, 11, 333},
                                      ShapeCase{"BranchWithDuplicates", 0, 1, 3, 22, 444},
                                      ShapeCase{"Branch", 0, 0, 1, 22, 444},
                                      ShapeCase{"LeafByteTwoIsABranch", 2, 1, 3, 22, 444}),
                    [](const ::testing::TestParamInfo<ShapeCase>& param_info) {
                      return std::string(param_info.param.name);
                    });

// With a node size of 10, only bytes 0 to 9 come from disk: 01 02 03 04 gives the sibling
// 0x04030201, and 09 0A the count 0x0A09. Bytes 10 to 13 must be zero, neither the 0xEE on disk
// nor the 0xFF left in the buffer.
TEST_P(PoolTest, NodeSizeBelowTheHeaderLeavesTheRestZero) {
  if (others_shut_out(permanent)) GTEST_SKIP() << fixture::kOthersShutOut;
  open_index(permanent, [](std::vector<fixture::HeaderFields>& h) { h[0].node_size = 10; });
  const Bytes disk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xEE, 0xEE, 0xEE, 0xEE};
  fixture::patch(path_, static_cast<uint64_t>(node_at(0)), disk);
  std::fill(e.node_buffers[0].image, e.node_buffers[0].image + 20, 0xFF);
  NodeBuffer* b = fetch(0);
  ASSERT_EQ(b, &e.node_buffers[0]);
  EXPECT_EQ(b->header.right_sibling, 0x04030201u);
  EXPECT_EQ(b->header.entry_count, 0x0A09);
  EXPECT_EQ(b->header.bytes_used, 0);
  EXPECT_EQ(b->header.leaf, 0);
  EXPECT_EQ(b->header.member, 0);
  EXPECT_EQ(b->image[14], 0xFF) << "past the header nothing is touched";
}

// The fetch succeeds without a host read and still clears the 14 header bytes. Count 0 instead of
// node 0's 1 confirms that nothing came from disk.
TEST_P(PoolTest, NodeSizeZeroReadsNothing) {
  open_index(permanent, [](std::vector<fixture::HeaderFields>& h) { h[0].node_size = 0; });
  std::fill(e.node_buffers[0].image, e.node_buffers[0].image + 14, 0xFF);
  NodeBuffer* b = nullptr;
  const long reads = host_calls(host::Op::read, [&] { b = fetch(0); });
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(b->header.entry_count, 0);
  EXPECT_EQ(b->header.right_sibling, 0u);
}

// ---------------------------------------------------------------------------
// The stamp clock.

struct ClockCase {
  const char* name;
  uint16_t clock;
  std::vector<uint16_t> stamps;  // buffers 0.., the rest never used
  // Index of the buffer touched; it may be one that has no stamp yet.
  int touched;
  std::vector<uint16_t> after;
  uint16_t clock_after;
};

class StampClock : public test_support::VariantAndCaseOf<fixture::EngineTest, ClockCase> {};

// A touch raises the clock by one and stamps the buffer with it. At 0xFFFF the stamps must first
// be lowered, because a clock wrapping to 0 would make the newest buffer look the oldest.
TEST_P(StampClock, TouchKeepsTheOrder) {
  const ClockCase c = the_case();
  e.node_clock = c.clock;
  for (size_t i = 0; i < c.stamps.size(); ++i) e.node_buffers[i].node_stamp = c.stamps[i];
  node_touch(e, e.node_buffers[c.touched]);
  for (size_t i = 0; i < c.after.size(); ++i) {
    EXPECT_EQ(e.node_buffers[i].node_stamp, c.after[i]) << "buffer " << i;
  }
  // Stamp 0 marks a buffer never used, so lowering the stamps in use must leave these at 0.
  for (int i = static_cast<int>(c.after.size()); i < e.buffer_count; ++i) {
    EXPECT_EQ(e.node_buffers[i].node_stamp, 0) << "buffer " << i;
  }
  EXPECT_EQ(e.node_clock, c.clock_after);
}

// In shift_down the oldest stamp, 500, becomes 1, so 499 comes off each stamp in use: 700 gives
// 201 and 0xFFFF gives 0xFE0C. The touched buffer then gets 0xFE0D. In renumber_touched_in_use the
// stamps 1, 5 and 0xFFFF become 1, 2 and 3 before buffer 0 is restamped with 4.
TOBRAX_ENGINE_CASES(
    StampClock,
    ::testing::Values(
        ClockCase{"no_wrap", 10, {3, 10}, 0, {11, 10}, 11},
        ClockCase{"shift_down", 0xFFFF, {500, 700, 0xFFFF}, 3,
                  {1, 201, 0xFE0C, 0xFE0D}, 0xFE0D},
        // the oldest already has 1: renumbered 1..k, ties in table order
        ClockCase{"renumber", 0xFFFF, {1, 0xFFFF, 5, 5}, 4, {1, 4, 2, 3, 5}, 5},
        ClockCase{"renumber_touched_in_use", 0xFFFF, {1, 0xFFFF, 5}, 0, {4, 3, 2}, 4},
        ClockCase{"nothing_in_use", 0xFFFF, {}, 0, {2}, 2}),
    [](const ::testing::TestParamInfo<ClockCase>& p) { return p.param.name; });

TOBRAX_ENGINE_TESTS(PoolTest);

}  // namespace
