/*
 * Opens a user file set in the one engine that the command shares, and turns the engine's codes
 * and index numbers into text. open_user_set starts the engine, opens the set through a base name
 * short enough for it and records the file numbers in UserSet; readers then use those numbers with
 * command_engine() until close_user_set. The index name lookups use the programs' table alone and
 * work before a set is open.
 */
#include "tools/inspect/user_set.h"

#include <cstdio>
#include <cstdlib>

#include "app/messages.h"
#include "app/user_file_set.h"
#include "host/dos_path.h"
#include "host/drive_map.h"
#include "isam/error_codes.h"
#include "isam/inspect_view.h"
#include "isam/isam.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/output.h"

namespace inspect {

// The result is a string literal, never null: a code without a case of its own gets the general
// text.
const char* open_error_meaning(int16_t code) {
  switch (code) {
    case 2: return "no such file or directory";
    case error::open_refused: return "a file could not be opened (missing, not readable, or a base name over 59 characters)";
    case error::file_type: return "a header names an unknown file type";
    case error::update_flag: return "a file was left in the middle of an update (update flag set)";
    case error::update_flag_letter_c: return "a file was left in the middle of an update (update flag 'c')";
    case error::member_numbering: return "the index members are misnumbered";
    case error::seek_failed: return "a header could not be reached (seek failed)";
    case error::short_read: return "a file is shorter than its headers";
    case error::node_size: return "the node size is above 1024";
    case error::magic: return "not a file of this format (wrong magic)";
    case error::header_key_length: return "a key length is negative or above 64";
    case error::numbers_busy: return "no free file numbers (or an index file with too many members)";
    case error::key_type: return "a header has key type 2 or 3";
    case error::too_many_segments: return "an index definition has more than 5 segments";
    case error::definition_key_length: return "an index definition's key length disagrees with its segments";
    case error::index_count: return "the index file holds another number of indexes than the user file has";
    default: return "refused by the engine";
  }
}

// Cuts after the last slash, backslash or colon, so C:\BBS\USERS, /bbs/USERS and C:USERS all give
// USERS.DAT. It takes base, not engine_base, so that a message shows the name the user gave.
std::string set_file_name(const UserSet& set, const char* extension) {
  const size_t cut = set.base.find_last_of("\\/:");
  return (cut == std::string::npos ? set.base : set.base.substr(cut + 1)) + extension;
}

const char* user_index_name(int index) {
  if (index < 0 || index >= tobrax::kUserIndexCount) return "";
  return tobrax::user_indexes[index].index_name;
}

// Names match exactly, case included, and a number only as std::to_string writes it: 2 is found,
// 02 is not.
int find_user_index(std::string_view name) {
  for (int i = 0; i < tobrax::kUserIndexCount; ++i) {
    if (name == user_index_name(i) || name == std::to_string(i)) return i;
  }
  return -1;
}

Engine& command_engine() {
  static Engine engine;
  return engine;
}

namespace {

// The engine holds a base name of at most 59 characters, the limit of the
// DOS names the programs read. A longer path given to the tool is reached
// through a drive letter of its own for the set's folder.
std::string short_base(const std::string& base) {
  constexpr size_t kBaseMax = 59;
  const size_t cut = base.find_last_of("\\/");
  // With no separator, or only a leading one, there is no folder part to put behind a drive
  // letter.
  if (base.size() <= kBaseMax || cut == std::string::npos || cut == 0) return base;
  char folder[host::kHostPathSize];
  const char letter = host::unmapped_drive_letter();
  if (letter == 0 ||
      host::resolve_dos_path(base.substr(0, cut).c_str(), false, folder, sizeof folder) != 0 ||
      !host::map_tool_drive(letter, folder)) {
    return base;  // the engine says why it cannot open it
  }
  // The drive adds three characters: a 100-character path ending in /USERS becomes 8 long, while a
  // last name over 56 still exceeds the limit.
  return std::string(1, letter) + ":\\" + base.substr(cut + 1);
}

}  // namespace

bool open_user_set(const std::string& base, UserSet* set) {
  Engine& e = command_engine();
  engine_init(e, EngineVariant::single_user, FatalHooks{nullptr, stop_command, &e});
  set->base = base;
  set->engine_base = short_base(base);
  // A copy, because the base name is filled in here and the assigned number and index count are
  // read back from it after the open. base_name points into set->engine_base, which must stay
  // unchanged during the open.
  IsamFileDef def = tobrax::user_file_def;
  def.base_name = set->engine_base.c_str();
  if (isam_start(e, tobrax::kNodeBuffers, tobrax::kFiles, tobrax::kNodeSectors) != 0 ||
      inspect_open_set(e, def) != 0) {
    const int16_t code = e.isam_error;
    char shown[sizeof tobrax::kFilesNotOpenedMessage + 12];
    std::snprintf(shown, sizeof shown, tobrax::kFilesNotOpenedMessage, code, e.isam_error_file);
    print_error("%s: %s: %s (file 0 is %s, file 1 %s)", base.c_str(), shown,
                open_error_meaning(code),
                set_file_name(*set, ".DAT").c_str(), set_file_name(*set, ".IDX").c_str());
    (void)isam_close_all(e);
    return false;
  }
  // The index file has the number after the data file's, and key_number counts on from there: with
  // data file 0, index 2 is key 3.
  set->data_file = def.assigned_number;
  set->index_file = static_cast<int16_t>(def.assigned_number + 1);
  set->index_count = def.index_count;
  return true;
}

void close_user_set() { (void)isam_close_all(command_engine()); }

}  // namespace inspect
