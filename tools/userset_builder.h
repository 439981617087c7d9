// The user file-set builder: writes a complete BBS user file set (BASE.DAT
// with 414-byte user records, BASE.IDX with the four indexes over them), the
// lock file set DUMMYLOK.DAT and a node directory's QORBBS.CNF and
// QORMENU.CNF. Keys are built from the records by this builder's own key
// code; the trees are B-link trees laid down with the file-set writer.
//
// Errors in what the caller asks for (a name that does not fit, duplicate
// keys, a node size too small for a key) come back as a text, empty on
// success.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fileset_writer.h"

namespace tools {

// ---------------------------------------------------------------------------
// The user record.

inline constexpr uint16_t kUserRecordLength = 414;
inline constexpr size_t kFirstOffset = 0;     // 16 bytes, lookup form
inline constexpr size_t kLastOffset = 16;     // 16 bytes, lookup form
inline constexpr size_t kNameFieldLength = 16;
inline constexpr size_t kNameMaxChars = 15;
inline constexpr size_t kHandleOffset = 32;   // 15 bytes
inline constexpr size_t kHandleLength = 15;
inline constexpr size_t kLevelOffset = 102;   // i16 LE
inline constexpr size_t kSequenceOffset = 104;  // u32 LE, serial number
inline constexpr size_t kCallsOffset = 108;   // i32 LE
inline constexpr size_t kFromOffset = 310;    // NUL-terminated text
inline constexpr size_t kFromMaxChars = kUserRecordLength - kFromOffset - 1;
inline constexpr uint8_t kDeletedMark = 0xFF;  // first byte of a deleted record

// Data records lie back to back behind the data file's header.
inline constexpr uint32_t kFirstRecordPosition = 64;
uint32_t user_record_position(size_t k);  // user k, counted from 0

struct User {
  std::string first;
  std::string last;
  std::string handle;  // empty: stored as blanks, a null key, so the user is
                       // left out of handle_index
  int16_t level = 0;
  int32_t calls = 0;
  std::string from;
  bool deleted = false;
};

// The 16-byte lookup form of a name: a to z upper-cased (unless as_given),
// blanks up to 15 characters, a NUL.
Bytes name_field(std::string_view name, bool as_given = false);
// The 32-byte user_index key that the caller lookup builds for a user whose
// names are stored in the lookup form: last name half, then first name half.
Bytes user_name_key(std::string_view first, std::string_view last);

// Fills record (kUserRecordLength bytes) for u with serial number serial.
// The deleted mark is NOT applied here (keys are built before it is).
std::string encode_user_record(const User& u, uint32_t serial, bool names_as_given,
                               uint8_t* record);

// ---------------------------------------------------------------------------
// The four indexes and their keys.

enum UserIndexNumber : int {
  kUserIndex = 0,      // 32 bytes: last, then first
  kLevelIndex = 1,     // 22 bytes: level (mode 0x18), last, position suffix
  kHandleIndex = 2,    // 15 bytes: upper-cased handle
  kSequenceIndex = 3,  // 4 bytes: serial number as stored
};
inline constexpr int kUserIndexCount = 4;

const char* user_index_name(int index);
uint16_t user_key_length(int index);  // suffix included
bool user_index_duplicates(int index);

// The key of record (at position) in index. Returns false for a null key
// (every byte before any suffix equals the index's fill byte), which is not
// entered in the index; key is filled either way.
bool build_user_key(int index, const uint8_t* record, uint32_t position,
                    uint8_t* key);

// ---------------------------------------------------------------------------
// Building a user file set.

// Mid-update states another node leaves behind.
enum class SplitState {
  none,
  // A leaf split whose parent does not yet know the new right sibling: the
  // keys of the sibling lie right of the old leaf's new high key and are
  // found by moving right.
  leaf_split,
  // The same one level up: a node above the leaves has split, and its parent
  // (or the header's root, when it was the root) still names only the old
  // node.
  branch_split,
};

struct UsersetOptions {
  uint16_t node_size = 1024;   // at most 1024
  uint8_t compression = 0;     // 0, 0x04, 0x08 or 0x0C
  bool backward_keys = false;  // key type 1; not with compression
  int entries_per_node = 0;    // 0: as many as fit; else 2 or more
  bool index_deleted = true;   // deleted records stay in the indexes
  uint16_t mode = 0;           // mode word stored in every header
  SplitState split = SplitState::none;
  unsigned split_indexes = 0x0F;  // bit i: index i is left mid-update
  bool names_as_given = false;    // store first / last without upper-casing
  size_t from_width = 0;          // pad each from text with blanks to this
  bool keep_nodes = false;        // report every node's content
};

struct BuiltIndex {
  IndexShape shape;
  uint32_t root = 0;  // 0: empty index
  size_t key_count = 0;
  // Node positions per level, left to right; levels[0] the leaves, the last
  // level the root's.
  std::vector<std::vector<uint32_t>> levels;
  // With a split state: the node that split, its new right sibling, and a
  // key that lives in the sibling's subtree and is reached only by moving
  // right from the node that split.
  uint32_t split_node = 0;
  uint32_t split_sibling = 0;
  Bytes moved_key;
  std::vector<PlacedNode> nodes;  // every node, with keep_nodes
};

struct UsersetReport {
  std::string data_path;   // BASE.DAT
  std::string index_path;  // BASE.IDX
  HeaderFields data_header;
  std::array<HeaderFields, kUserIndexCount> index_headers;  // member order
  uint32_t index_file_size = 0;
  std::vector<uint32_t> record_positions;  // user k at [k]
  std::array<BuiltIndex, kUserIndexCount> indexes;
};

// Writes base_path + ".DAT" and base_path + ".IDX" (host paths).
std::string build_userset(const std::string& base_path,
                          const std::vector<User>& users,
                          const UsersetOptions& options,
                          UsersetReport* report = nullptr);

// Deterministic synthetic users, all with distinct names and handles.
struct SyntheticOptions {
  uint32_t seed = 1;
  uint32_t deleted_every = 0;  // every n-th user (n, 2n, ...) deleted; 0 none
};
User synthetic_user(uint32_t k, const SyntheticOptions& synth = {});
std::string build_synthetic_userset(const std::string& base_path,
                                    uint32_t count,
                                    const UsersetOptions& options,
                                    const SyntheticOptions& synth = {},
                                    UsersetReport* report = nullptr);

// The width of the bulletin's "From" column: the calls start one blank after.
inline constexpr size_t kFromColumnWidth = 25;

// Users from CSV text: a header line naming the columns first, last, handle,
// level, calls, from (any order) and optionally deleted (0 / 1); fields may be
// double-quoted ("" for a quote). Errors name the line.
std::string parse_users_csv(std::string_view text, std::vector<User>& users);
std::string read_users_csv(const std::string& path, std::vector<User>& users);

// ---------------------------------------------------------------------------
// The lock file set and the node configuration records.

struct LockSetOptions {
  uint32_t records = 0;  // zero-filled 128-byte records
  uint16_t mode = 0;
  uint16_t node_size = 1024;
};
inline constexpr uint16_t kLockRecordLength = 128;
// Writes directory + "/DUMMYLOK.DAT".
std::string build_lock_set(const std::string& directory,
                           const LockSetOptions& options = {});

inline constexpr size_t kBbsConfigSize = 1860;
inline constexpr size_t kUserFileNameOffset = 163;
inline constexpr size_t kDataDirectoryOffset = 232;
inline constexpr size_t kMenuConfigSize = 89;
inline constexpr size_t kCallerNameOffset = 32;

// QORBBS.CNF: user_file_name at 163, data_directory at 232, NUL-terminated,
// the rest zero. QORMENU.CNF: the caller's name at 32.
std::string encode_bbs_config(std::string_view user_file_name,
                              std::string_view data_directory, Bytes& out);
std::string encode_menu_config(std::string_view caller_name, Bytes& out);
// Writes node_dir + "/QORBBS.CNF" and node_dir + "/QORMENU.CNF".
std::string write_node_configs(const std::string& node_dir,
                               std::string_view user_file_name,
                               std::string_view data_directory,
                               std::string_view caller_name);

}  // namespace tools
