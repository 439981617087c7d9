// The data the benchmarks run on, all under one scratch directory that
// stands for drive C (TOBRAX_DRIVE_C):
//
//   C/BBS/DATA/U<users>C<compression><S|M>.DAT/.IDX  synthetic user file sets
//   C/BBS/DATA/DUMMYLOK.DAT                          the lock file set
//   C/BBS/NODES/<site>/QORBBS.CNF, QORMENU.CNF       one node per site
//   C/BBS/BLT/<site>/BLT10.OLD, BLT10G.OLD           the bulletin pair to
//                                                    restore before each run
//   sqlite/users<users>.db                           the same users in SQLite
//
// Each user file set is built twice, once with the mode word TOBRAXS opens
// it with (0x32) and once with TOBRAXM's (3), so that no open ever has to
// write the headers back: a BBS whose nodes always run the same program
// finds the mode it asks for already stored.
//
// Everything is built once and reused: a set counts as built when its stamp
// file exists, which is written last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class Variant { single, shared };  // TOBRAXS, TOBRAXM

struct SetId {
  uint32_t users;
  uint8_t compression;  // 0 or 0x0C
  Variant variant;
};

inline constexpr const char* kDataDirDos = "C:\\BBS\\DATA";
inline constexpr uint16_t kSingleMode = 0x32;  // permanent | 0x10 | 0x20
inline constexpr uint16_t kSharedMode = 0x03;  // shared | permanent

// "U1000000C12S": the base name of a set in the data directory.
std::string set_name(const SetId& id);
// The set's base path: as a DOS path on drive C, and on the host.
std::string set_dos_base(const SetId& id);
std::string set_host_base(const std::string& scratch, const SetId& id);
// The scratch directory's path for a DOS path on drive C.
std::string host_path(const std::string& scratch, const std::string& dos_path);

// Each returns an error text, empty on success. ensure_userset also reports
// the height of user_index.
std::string ensure_userset(const std::string& scratch, const SetId& id,
                           int* user_index_levels = nullptr);
std::string ensure_lock_set(const std::string& scratch);

// The users looked up, in lookup order: a deterministic shuffle of
// min(users, limit) distinct user numbers.
std::vector<uint32_t> lookup_order(uint32_t users, size_t limit);

// The 414-byte record of user k as the data file holds it.
std::vector<uint8_t> user_record_bytes(uint32_t k);

// The caller of every site: the user in the middle of the set.
uint32_t site_caller(uint32_t users);
std::string user_display_name(uint32_t k);  // "FIRST LAST"

// A site: a node directory naming one user file set and one caller, and an
// old bulletin pair with ten other callers to put back before every run.
struct Site {
  std::string name;          // "S1000000C0"
  std::string node_dir_dos;  // C:\BBS\NODES\<name>
  std::string bulletin_dos;  // C:\BBS\BLT\<name>\BLT10
  std::string caller;        // "FIRST LAST"
};
Site site_for(const SetId& id);
std::string ensure_site(const std::string& scratch, const SetId& id,
                        Site* site = nullptr);

}  // namespace bench
