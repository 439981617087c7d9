/*
 * Judges whether the index file and its members can be walked, and supplies the figures a walk
 * starts from. The two problem functions return texts instead of printing them, and an empty list
 * means the walk may go ahead. index_node_map asks index_file_problems itself; index_info checks
 * nothing, so index_member_problems has to come first.
 */
#include "tools/inspect/index_member.h"

#include <memory>

#include "app/user_file_set.h"
#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "isam/node_format.h"
#include "tools/inspect/engine_stop.h"

namespace inspect {

namespace {

constexpr int16_t kIndexFile = 1;

}  // namespace

std::vector<std::string> index_file_problems(const UserSet& set) {
  std::vector<std::string> problems;
  const uint8_t* own = inspect_header(command_engine(), set.index_file);
  if (hdr_file_type(own) != kIndexFile) {
    problems.push_back("file type " + std::to_string(hdr_file_type(own)) + ": not an index file");
  }
  const int node_size = hdr_node_size(own);
  // One message serves both ends of the range: a size that ends within the node header, and one
  // above kInspectMaxNodeSize.
  if (node_size <= kNodeHeaderSize || node_size > kInspectMaxNodeSize) {
    problems.push_back("node size " + std::to_string(node_size) + " leaves no room for entries");
  }
  if (inspect_file_size(command_engine(), set.index_file) < 0) problems.push_back("the file's size is unknown");
  return problems;
}

std::vector<std::string> index_member_problems(const UserSet& set, int i) {
  std::vector<std::string> problems;
  const IsamIndexDef& def = tobrax::user_indexes[i];
  const int16_t key_number = set.key_number(i);
  const uint8_t* h = inspect_header(command_engine(), key_number);
  if (hdr_key_length(h) != def.key_length) {
    problems.push_back("key length " + std::to_string(hdr_key_length(h)) + ", the definitions say " +
                       std::to_string(def.key_length));
  }
  // Only 1 in the definitions asks for duplicates; with any other value the header flag must be 0.
  if (hdr_duplicates(h) != (def.duplicates == 1 ? 1 : 0)) {
    problems.push_back("duplicates flag " + std::to_string(hdr_duplicates(h)) +
                       ", the definitions say " + std::to_string(def.duplicates));
  }
  if (!inspect_key_type_known(command_engine(), key_number)) {
    problems.push_back("key type " + std::to_string(hdr_key_type(h)) +
                       ": the engine stops at the first comparison (fatal error 210)");
  }
  return problems;
}

IndexInfo index_info(const UserSet& set, int i) {
  const int16_t key_number = set.key_number(i);
  const uint8_t* h = inspect_header(command_engine(), key_number);
  IndexInfo info;
  info.index = i;
  info.key_number = key_number;
  // The walk copies this many bytes per key into buffers of kMaxKeyLength, so a length that
  // disagrees with the definitions must not get this far.
  info.key_length = hdr_key_length(h);
  info.member = static_cast<int8_t>(hdr_member_number(h));
  info.root = static_cast<uint32_t>(hdr_root(h));
  return info;
}

std::unique_ptr<NodeMap> index_node_map(const UserSet& set) {
  if (!index_file_problems(set).empty()) return nullptr;
  // The file starts with one header per member; nodes can only lie after this block.
  const int64_t header_block = static_cast<int64_t>(kHeaderSize) * set.index_count;
  return std::make_unique<NodeMap>(hdr_node_size(inspect_header(command_engine(), set.index_file)),
                                   inspect_file_size(command_engine(), set.index_file), header_block);
}

}  // namespace inspect
