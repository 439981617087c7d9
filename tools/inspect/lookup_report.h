// What the lookup explanation found, step by step, in the order the program
// takes them: filled by one engine build's walk (lookup_walk.cc, built once
// for TOBRAXM's engine and once for TOBRAXS's) and shown by the lookup
// command as text or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/dos_path_explain.h"
#include "isam/engine_state.h"

namespace inspect {

enum class LookupStep {
  bbs_config,   // reading <node>\QORBBS.CNF
  menu_config,  // reading <node>\QORMENU.CNF
  engine_start,
  lock_probe,   // TOBRAXM: <data>\DUMMYLOK.DAT reachable
  lock_open,    // TOBRAXM: the lock file set
  user_open,    // the user file set
  search,       // the walk down user_index
  record,       // the record read and its checks
  done,         // the lookup ran to its end
};
const char* lookup_step_name(LookupStep step);

// A path as the lookup shows it: a host path (from "/") with the host's
// separator, though the program joins its names with a backslash; a DOS
// path as it is.
std::string shown_path(std::string path);

// A file the program names, and how its DOS path resolves.
struct NamedFile {
  std::string role;  // "QORBBS.CNF", "user data file", ...
  host::DosPathExplanation path;
};

// One node of the walk, as the engine's search decided it.
struct NodeVisit {
  int32_t position = 0;
  bool leaf = false;
  int entry_count = 0;
  int result = 0;        // entry chosen (from 1), -1 move right, -2 not here
  int32_t next = 0;      // child, right sibling or record position; 0 none
  std::string entry_key; // the chosen entry's key bytes
};

// The checks of the record found, as the program's engine makes them.
struct RecordChecks {
  bool read = false;            // the bytes could be read again
  bool deleted = false;         // first byte 0xFF
  bool key_checked = false;     // TOBRAXM rebuilds the key and compares it
  bool key_matches = false;
  std::string rebuilt_key;
};

struct LookupReport {
  std::string program;  // "TOBRAXM" or "TOBRAXS"
  bool multi_node = true;
  std::string node_dir;

  // The configuration fields as read, and the names formed from them.
  std::string user_file_name;   // QORBBS.CNF at 163, as stored
  std::string data_directory;   // QORBBS.CNF at 232, as stored
  std::string data_dir;         // trailing blanks removed
  std::string user_file_path;   // data_dir \ user_file_name
  std::string lock_file_path;   // TOBRAXM: data_dir \ DUMMYLOK
  std::string caller_name;      // QORMENU.CNF at 32, as stored
  std::vector<NamedFile> files;

  // Where it stopped, and the error as the program has it.
  LookupStep failed = LookupStep::done;
  int config_error = 0;     // the open's error number (the program's status)
  int isam_error = 0;
  int isam_error_file = 0;
  int file_error = 0;
  int fatal = 0;            // the engine's fatal stop number, 0 none
  // When a file set could not be opened (error 12): the file, its host path
  // and why, in a sysop's words ("" when nothing more is known).
  std::string unopened;

  int user_file_no = -1;
  int user_index_no = -1;
  std::string name_key;     // the 32 key bytes built from the caller's name
  int32_t root = 0;         // user_index's root as its header held it
  std::vector<NodeVisit> visits;
  int32_t record_position = 0;
  RecordChecks checks;
  // When no key equals the name key: the keys of the leaf the search ended
  // in that lie just below and just above it (empty when there is none).
  std::string key_below;
  std::string key_above;

  // What the bulletin line shows.
  bool found = false;
  std::string from;
  int32_t calls = 0;
};

// Fills report for the node directory as the program of the engine variant
// would run it, over an engine of its own, reading every file read-only:
// nothing is written.
void explain_lookup(EngineVariant variant, const std::string& node_dir, LookupReport& report);

// Why the lookup stopped at report.failed, in a sysop's words ("" when it
// ran to its end).
std::string lookup_reason(const LookupReport& report);

}  // namespace inspect
