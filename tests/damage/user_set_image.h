// A user file set held in memory as the builder wrote it, with what the
// builder reports about its trees, and the edits that damage it the way a
// crash, a bad disk or a half-finished write by another node does. The
// damaged-files table and the fuzzing seed corpus both start from here.
//
// Offsets inside an index file: member i's header at 64 * i; a node is a
// 14-byte header (right sibling at +0, left at +4, entry count at +8, leaf
// byte at +12, member at +13) and then its entries. The entry helpers
// address uncompressed entries only, whose size is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/fileset_writer.h"
#include "tools/userset_builder.h"

namespace damage {

using tools::Bytes;

struct UserSetImage {
  Bytes dat;
  Bytes idx;
  tools::UsersetReport report;  // with every node's content
};

// Builds users with the builder at base (a host path without extension) and
// reads both files back. Empty on success, else what went wrong.
std::string build_image(const std::string& base, const std::vector<tools::User>& users,
                        tools::UsersetOptions options, UserSetImage& out);

// Whole file, or empty when it cannot be read.
Bytes read_whole(const std::string& path);

// One node a search passes on its way from the root to the leaf, and the entry
// (from 0) it follows there or finds in the leaf.
struct Step {
  uint32_t node = 0;
  size_t entry = 0;
  bool leaf = false;
};
// The descent for key in index, worked out from the builder's own record of
// the nodes. The last step is the leaf whose entry equals the key; the path
// is empty when no leaf holds it.
std::vector<Step> search_path(const UserSetImage& set, int index, std::span<const uint8_t> key);
const tools::NodeContent* node_content(const UserSetImage& set, int index, uint32_t position);
// Every node of every index, in file order.
std::vector<uint32_t> node_positions(const UserSetImage& set);
uint16_t node_size(const UserSetImage& set);

// Offsets.
size_t header_field(int member, int field_offset);
size_t entry_pointer_at(const tools::IndexShape& shape, bool leaf, uint32_t node, size_t entry);
size_t entry_key_at(const tools::IndexShape& shape, bool leaf, uint32_t node, size_t entry);
size_t high_key_at(const tools::IndexShape& shape, uint32_t node);

// Edits. Each grows nothing: an edit past the end of the file is a fixture
// mistake and throws std::out_of_range.
void put_u16(Bytes& file, size_t at, uint16_t value);
void put_u32(Bytes& file, size_t at, uint32_t value);
void fill(Bytes& file, size_t at, size_t length, uint8_t value);
void copy_within(Bytes& file, size_t from, size_t to, size_t length);
void cut(Bytes& file, size_t length);

}  // namespace damage
