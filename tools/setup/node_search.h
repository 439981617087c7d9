// Finding every node directory of a BBS on the drives the drive map names
// (TOBRAX_DOSBOX_CONF, TOBRAX_DRIVE_X): a folder holding QORBBS.CNF and
// QORMENU.CNF, spelled so, as regular files. Each drive's folder is walked
// by descriptor (host/folder_walk.h), at most kMaxDepth folders below its
// root and kMaxFolders folders in all, links never followed; each node's
// DOS path is made of the names DOSBox shows, and its records are read and
// its last caller looked up read-only, as tobrax-run --check looks it up.
#pragma once

#include <string>
#include <vector>

namespace setup {

inline constexpr int kMaxDepth = 6;
inline constexpr size_t kMaxFolders = 20000;

struct FoundNode {
  std::string dos_path;   // C:\BBS\NODE2~1
  std::string host_path;  // /srv/bbs/BBS/NODE 2
  std::string data_dir;   // the data directory as QORBBS.CNF holds it
  std::string data_host;  // and its host folder ("" when it does not resolve)
  std::string caller;     // the last caller as QORMENU.CNF holds it
  bool found = false;     // the caller's record was found
  std::string why;        // why not, or where the lookup stopped
};

struct NodeSearch {
  std::vector<FoundNode> nodes;
  std::vector<std::string> notes;  // folders passed over and why, bounds met
  std::string bulletin_host;       // the bulletin's host path
  std::string error;               // what stopped the search ("" when none)
};

// Searches with the drive map of the process's environment; program is
// "TOBRAXM" or "TOBRAXS" (the engine the lookups use).
NodeSearch search_nodes(const std::string& bulletin, const std::string& program);

// The search as bytes, to pass from a child that made it as the BBS's
// account, and back. decode: false when the bytes are not an encoded search.
std::string encode(const NodeSearch& search);
bool decode(const std::string& bytes, NodeSearch* search);

}  // namespace setup
