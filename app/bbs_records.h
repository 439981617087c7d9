// The node's two configuration records: QORBBS.CNF (where the BBS keeps its
// user file set) and QORMENU.CNF (who last called this node). Both are read
// as raw bytes into zero-filled records; a short file leaves the rest zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tobrax {

inline constexpr size_t kBbsConfigSize = 1860;
inline constexpr size_t kUserFileNameOffset = 163;
inline constexpr size_t kDataDirectoryOffset = 232;

inline constexpr size_t kMenuConfigSize = 89;
inline constexpr size_t kCallerNameOffset = 32;

// Only user_file_name and data_directory are looked at; every other byte of
// the record is opaque to this program.
struct BbsConfig {
  uint8_t bytes[kBbsConfigSize];
};

// Only caller_name is looked at.
struct MenuConfig {
  uint8_t bytes[kMenuConfigSize];
};

extern BbsConfig bbs_config;
extern MenuConfig menu_config;

// Derived from the records. The texts are held whole, whatever their length:
// a base name the engine cannot take is refused by its open.
extern std::string data_dir;        // data_directory, trailing blanks removed
extern std::string user_file_path;  // data_dir + "\" + trimmed user_file_name
extern std::string caller_name;     // caller_name as stored, not trimmed

// Each reads its record from "<node_dir>\QORBBS.CNF" / "<node_dir>\QORMENU.CNF".
// 0 on success, else the error number of the failed open (nothing changed).
int16_t load_bbs_config(const char* node_dir);
int16_t load_menu_config(const char* node_dir);

// Removes trailing blanks (code 32 only) in place and returns the text.
std::string& trim_trailing_blanks(std::string& text);

// The text that starts at offset in a record: up to its first NUL byte or the
// record's end.
std::string record_text(const uint8_t* bytes, size_t size, size_t offset);

}  // namespace tobrax
