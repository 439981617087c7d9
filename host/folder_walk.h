// The folders below a root, walked by descriptor for a search of the whole
// drive: each folder opened from its parent's descriptor without following
// a link (a link is an entry, never a way in), and nothing but folders
// opened, so a FIFO or a device among the entries is never waited on. The
// walk is bounded in depth and in the number of folders it opens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host {

// A link is told apart by what it leads to: a folder (not followed) or
// anything else.
enum class EntryKind { folder, file, folder_link, link, other };

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::other;
};

struct FolderWalkLimits {
  int max_depth = 6;            // folders below the root
  size_t max_folders = 20000;   // folders opened, the root among them
};

struct FolderWalkResult {
  int error = 0;                // the root's errno value, 0 when it opened
  size_t folders = 0;           // folders opened
  size_t deeper_skipped = 0;    // folders below max_depth not opened
  size_t uncounted_skipped = 0; // folders not opened once max_folders was reached
  std::vector<std::string> unreadable;  // folders that could not be opened (relative)
};

// Calls visit for the root and each folder below it (depth first, entries
// in the order the host reads them, "." and ".." left out) with the path
// from the root ("" for the root, parts joined by '/') and its entries.
namespace detail {
// Whether the walk goes into a folder below one at depth; a folder it
// leaves out is counted by the bound that left it out.
inline bool may_enter(const FolderWalkLimits& limits, FolderWalkResult& result, int depth) {
  if (depth >= limits.max_depth) {
    ++result.deeper_skipped;
    return false;
  }
  if (result.folders >= limits.max_folders) {
    ++result.uncounted_skipped;
    return false;
  }
  return true;
}
}  // namespace detail

FolderWalkResult walk_folders(
    const std::string& root, const FolderWalkLimits& limits,
    const std::function<void(const std::string& relative,
                             const std::vector<FolderEntry>& entries)>& visit);

}  // namespace host
