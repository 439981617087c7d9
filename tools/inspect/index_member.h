// An index of the user file set as the walks take it: its header checked
// against the definitions the programs open the set with, and the figures
// the walk needs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/inspect/index_walk.h"
#include "tools/inspect/user_set.h"

namespace inspect {

// What in the index file's own header keeps every index from being walked
// (file type, node size); empty when nothing does.
std::vector<std::string> index_file_problems(const UserSet& set);
// What in index i's member header keeps it from being walked: a key length
// or duplicates flag other than the definitions', a key type the engine
// cannot compare.
std::vector<std::string> index_member_problems(const UserSet& set, int i);

IndexInfo index_info(const UserSet& set, int i);
// A map of the index file's nodes, or null when its header keeps every
// index from being walked.
std::unique_ptr<NodeMap> index_node_map(const UserSet& set);

}  // namespace inspect
