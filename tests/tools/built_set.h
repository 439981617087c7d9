// Helpers of the builder's tests: a scratch directory per test, and the keys
// a user set must hold, worked out from the users apart from the builder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/tools/set_reader.h"
#include "tools/userset_builder.h"

namespace built_set {

using tools::Bytes;

using ::ScratchDir;

// Upper-cased, blanks to 15 characters, a NUL: how names are stored.
Bytes lookup_form(const std::string& name);

// (key, record position) of every entry index i must hold for users stored
// in order, user k at 64 + 414 k, sorted in the index's order.
std::vector<std::pair<Bytes, uint32_t>> expected_keys(
    int index, const std::vector<tools::User>& users, bool backward,
    bool index_deleted = true);

// Checks the B-link shape of one index: levels linked both ways, the last
// node of each level bounded by 0xFF, keys in order across each level, high
// keys between a leaf's keys and its right neighbour's, every node above the
// leaves naming each child once, in order, with the child's high key (apart
// from unknown_child, a node its parent has not heard of), and the leaves
// holding exactly the expected entries.
void check_tree(const Bytes& idx, const tools::HeaderFields& member, bool backward,
                const std::vector<std::pair<Bytes, uint32_t>>& expected,
                uint32_t unknown_child = 0);

}  // namespace built_set
