/*
 * Walks the folder behind each mapped drive letter, collects the folders that hold both record
 * files, and looks up the last caller of each. search_nodes goes through the letters with one
 * folder budget shared between them, and search_drive adds nodes and notes to the common result.
 * encode and decode carry that result between processes as length-prefixed fields, so the two must
 * agree on the order of the fields. Problems with a single drive or folder become notes, and the
 * search goes on.
 */
#include "tools/setup/node_search.h"

#include <algorithm>
#include <map>

#include "host/dos_path.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/folder_walk.h"
#include "host/launch.h"
#include "tools/inspect/lookup_report.h"
#include "tools/terminal_text.h"

namespace setup {

namespace {

std::string kind_text(host::EntryKind kind) {
  switch (kind) {
    case host::EntryKind::folder: return "a folder";
    case host::EntryKind::folder_link:
    case host::EntryKind::link: return "a link";
    case host::EntryKind::file: return "a regular file";
    case host::EntryKind::other: break;
  }
  return "neither a regular file nor a folder (a FIFO, a device or a socket)";
}

std::string shown(const std::string& text) { return tools::journal_escaped(text); }

// One drive's folders, with the DOS path of each as DOSBox names it.
void search_drive(char letter, const std::string& root, bool dosbox_names, size_t* budget,
                  const std::string& program, NodeSearch* out) {
  const std::string drive = std::string(1, letter) + ":";
  // Maps a folder's path below the root to its DOS path, starting with the root as "C:". A visit
  // to a folder enters its subfolders, so the walk must reach a parent before its children: BBS
  // becomes "C:\BBS", and the next level builds on that.
  std::map<std::string, std::string> dos_of{{"", drive}};
  std::vector<std::string> node_folders;
  // The walk gets what earlier drives left of the budget: after 15000 folders on C:, 5000 remain
  // for D:. The subtraction after the walk is capped, since an unsigned budget would wrap below
  // zero.
  const host::FolderWalkLimits limits{kMaxDepth, *budget};
  const host::FolderWalkResult walk = host::walk_folders(
      root, limits,
      [&](const std::string& relative, const std::vector<host::FolderEntry>& entries) {
        const std::string dos = dos_of[relative];
        std::vector<std::string> names;
        for (const host::FolderEntry& e : entries) names.push_back(e.name);
        std::vector<std::string> dos_names;
        std::vector<int> numbers;
        // The names of the whole folder go in together, and dos_names[i] belongs to entries[i], so
        // neither list may be filtered or sorted in between.
        host::dosbox_short_names(names, dos_names, numbers);
        const host::FolderEntry* records[2] = {nullptr, nullptr};
        for (size_t i = 0; i < entries.size(); ++i) {
          const host::FolderEntry& e = entries[i];
          const std::string below = relative.empty() ? e.name : relative + "/" + e.name;
          const std::string dos_below =
              dos + "\\" + (dosbox_names ? dos_names[i] : e.name);
          if (e.kind == host::EntryKind::folder) dos_of[below] = dos_below;
          if (e.kind == host::EntryKind::folder_link) {
            out->notes.push_back(shown(dos_below) + " (" + shown(root + "/" + below) +
                                 "): a link to a folder, not followed");
          }
          if (e.name == "QORBBS.CNF") records[0] = &e;
          if (e.name == "QORMENU.CNF") records[1] = &e;
        }
        // This return leaves the visit to one folder, not the walk; folders without both records
        // are passed over without a note.
        if (records[0] == nullptr || records[1] == nullptr) return;
        for (const host::FolderEntry* r : records) {
          if (r->kind != host::EntryKind::file) {
            out->notes.push_back(shown(dos) + " (" + shown(root + "/" + relative) + "): its " +
                                 r->name + " is " + kind_text(r->kind) +
                                 ": not taken as a node");
            return;
          }
        }
        node_folders.push_back(relative);
      });
  if (walk.error != 0) {
    out->notes.push_back("drive " + drive + " " + shown(root) + " cannot be searched");
    return;
  }
  *budget -= std::min(*budget, walk.folders);
  for (const std::string& relative : walk.unreadable) {
    out->notes.push_back(shown(root + "/" + relative) + " cannot be read as this account: " +
                         "not searched");
  }
  if (walk.deeper_skipped != 0) {
    out->notes.push_back("drive " + drive + " " + std::to_string(walk.deeper_skipped) +
                         " folder(s) more than " + std::to_string(kMaxDepth) +
                         " below its root not searched (the search goes " +
                         std::to_string(kMaxDepth) + " folders deep)");
  }
  if (walk.uncounted_skipped != 0) {
    out->notes.push_back("the search stopped at " + std::to_string(kMaxFolders) +
                         " folders: drive " + drive + " " +
                         std::to_string(walk.uncounted_skipped) +
                         " folder(s) not searched (name fewer drives or set up the rest "
                         "by hand)");
  }
  for (const std::string& relative : node_folders) {
    FoundNode node;
    node.host_path = relative.empty() ? root : root + "/" + relative;
    // The map holds the root as "C:", which DOS reads as the current folder of the drive, so a
    // node at the root gets its backslash here.
    node.dos_path = dos_of[relative] + (relative.empty() ? "\\" : "");
    if (dosbox_names) {
      char back[host::kHostPathSize];
      // The same folder, whatever way the host spells its path.
      const bool resolved =
          host::resolve_dos_path(node.dos_path.c_str(), false, back, sizeof back) == 0;
      const host::FileIdentity found = host::file_identity(node.host_path);
      const host::FileIdentity led_to = resolved ? host::file_identity(back) : host::FileIdentity();
      // Device and inode are compared because two spellings can name one folder. A mismatch adds a
      // note, and the node stays in the result.
      if (!found.exists || !led_to.exists || found.device != led_to.device ||
          found.inode != led_to.inode) {
        out->notes.push_back(shown(node.dos_path) + ": DOSBox's names do not lead back to " +
                             shown(node.host_path) + " (names that differ only in case?)");
      }
    }
    inspect::LookupReport report;
    inspect::explain_lookup(program == "TOBRAXS" ? EngineVariant::single_user
                                                 : EngineVariant::shared_access,
                            node.host_path, report);
    node.caller = report.caller_name;
    while (!node.caller.empty() && node.caller.back() == ' ') node.caller.pop_back();
    node.data_dir = report.data_dir;
    char data[host::kHostPathSize];
    if (!report.data_dir.empty() &&
        host::resolve_dos_path(report.data_dir.c_str(), false, data, sizeof data) == 0) {
      node.data_host = data;
    }
    node.found = report.found;
    // A search that ended with isam_error 101 is not worded as a stopped lookup; it falls through
    // to the next branch, which reports the caller as not in the user file. why stays empty when
    // the record was found.
    if (report.failed != inspect::LookupStep::done &&
        !(report.failed == inspect::LookupStep::search && report.isam_error == 101)) {
      node.why = std::string("the lookup stops at ") + inspect::lookup_step_name(report.failed) +
                 ": " + inspect::lookup_reason(report);
    } else if (!report.found) {
      node.why = "not in the user file: " + inspect::lookup_reason(report);
    }
    out->nodes.push_back(node);
  }
}

// Length-prefixed fields: "<length>:<bytes>".
void put(std::string& out, const std::string& field) {
  out += std::to_string(field.size()) + ":" + field;
}

bool take(const std::string& in, size_t& at, std::string* field) {
  const size_t colon = in.find(':', at);
  // At most nine digits keep the length below 1000000000, so it cannot overflow. For "5:BLT10" at
  // 0 the colon is at 1, the length is 5 and at moves to 7.
  if (colon == std::string::npos || colon == at || colon - at > 9) return false;
  size_t length = 0;
  for (size_t i = at; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    length = length * 10 + static_cast<size_t>(in[i] - '0');
  }
  // Comparing with the bytes left after the colon avoids adding an unchecked length to a position.
  // at moves just on success.
  if (length > in.size() - colon - 1) return false;
  *field = in.substr(colon + 1, length);
  at = colon + 1 + length;
  return true;
}

bool take_count(const std::string& in, size_t& at, long* count) {
  std::string field;
  // A count is itself a field, so twelve is "2:12". Six digits at most keep it within a long.
  if (!take(in, at, &field) || field.empty() || field.size() > 6) return false;
  *count = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    *count = *count * 10 + (c - '0');
  }
  return true;
}


}  // namespace

NodeSearch search_nodes(const std::string& bulletin, const std::string& program) {
  NodeSearch out;
  char plain[host::kHostPathSize];
  if (host::resolve_dos_path(bulletin.c_str(), true, plain, sizeof plain) != 0) {
    out.error = "the bulletin " + shown(bulletin) +
                ": its folder is not found through the drive map";
    return out;
  }
  out.bulletin_host = plain;
  size_t budget = kMaxFolders;
  std::vector<std::string> searched;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    bool from_dosbox = false;
    const char* folder = host::drive_folder(letter, &from_dosbox);
    if (folder == nullptr) continue;
    // Folders are compared as text, and the first letter mapped to a folder gives its nodes their
    // DOS paths.
    if (std::find(searched.begin(), searched.end(), folder) != searched.end()) continue;
    searched.push_back(folder);
    search_drive(letter, folder, from_dosbox, &budget, program, &out);
  }
  if (searched.empty()) out.error = "no drive is mapped (give --dosbox-conf or TOBRAX_DRIVE_X)";
  std::sort(out.nodes.begin(), out.nodes.end(),
            [](const FoundNode& a, const FoundNode& b) { return a.dos_path < b.dos_path; });
  return out;
}

// Fields are counted in bytes, so text holding colons or line ends needs no escaping. An empty
// search is "tobrax-nodes 0:0:1:01:0": two empty strings and two counts of zero.
std::string encode(const NodeSearch& search) {
  std::string out = "tobrax-nodes ";
  put(out, search.error);
  put(out, search.bulletin_host);
  put(out, std::to_string(search.notes.size()));
  for (const std::string& note : search.notes) put(out, note);
  put(out, std::to_string(search.nodes.size()));
  for (const FoundNode& n : search.nodes) {
    for (const std::string* f : {&n.dos_path, &n.host_path, &n.data_dir, &n.data_host,
                                 &n.caller, &n.why}) {
      put(out, *f);
    }
    put(out, n.found ? "1" : "0");
  }
  return out;
}

// Reads the fields in the order encode writes them. On false *search may be partly filled, so its
// contents must not be used.
bool decode(const std::string& bytes, NodeSearch* search) {
  const std::string head = "tobrax-nodes ";
  if (bytes.rfind(head, 0) != 0) return false;
  size_t at = head.size();
  long count = 0;
  *search = NodeSearch();
  if (!take(bytes, at, &search->error) || !take(bytes, at, &search->bulletin_host) ||
      !take_count(bytes, at, &count)) {
    return false;
  }
  for (long n = count; n > 0; --n) {
    search->notes.emplace_back();
    if (!take(bytes, at, &search->notes.back())) return false;
  }
  if (!take_count(bytes, at, &count)) return false;
  for (long n = count; n > 0; --n) {
    FoundNode node;
    std::string found;
    for (std::string* f : {&node.dos_path, &node.host_path, &node.data_dir, &node.data_host,
                           &node.caller, &node.why, &found}) {
      if (!take(bytes, at, f)) return false;
    }
    node.found = found == "1";
    search->nodes.push_back(node);
  }
  // Bytes left over after the last node make the whole input invalid.
  return at == bytes.size();
}

}  // namespace setup
