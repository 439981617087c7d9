// The user file set as tobrax-inspect opens it: BASE as the programs take a
// base name (a DOS path under the drive map, or a host path, without .DAT and
// .IDX), the programs' own definitions of the four indexes, and the engine
// started with the programs' figures, so that a set opens here exactly when
// it opens in TOBRAXS. The open is read-only (isam/inspect_view.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace inspect {

struct UserSet {
  std::string base;
  std::string engine_base;  // what the engine opens: base, or its folder
                            // through a drive of the tool's own
  int16_t data_file = -1;   // engine file number of BASE.DAT
  int16_t index_file = -1;  // of BASE.IDX, which is also index 0
  int16_t index_count = 0;

  int16_t key_number(int index) const { return static_cast<int16_t>(index_file + index); }
};

// The name of one of the set's files, for messages: the last name of the
// base, and the extension (".DAT", ".IDX").
std::string set_file_name(const UserSet& set, const char* extension);

// The definitions' index names, in index order, and the index named (by
// name, or by its number 0 .. 3): -1 when none is.
const char* user_index_name(int index);
int find_user_index(std::string_view name);

// What an open failure means to a sysop, for the codes the open can give.
const char* open_error_meaning(int16_t code);

// Starts the engine and opens base's user file set read-only. On failure
// prints why on standard error, with the engine's error code and file number
// as the programs print them, and returns false.
bool open_user_set(const std::string& base, UserSet* set);
// Closes the set and stops the engine.
void close_user_set();

}  // namespace inspect
