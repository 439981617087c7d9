// The benchmark's users in SQLite: the same synthetic users as the user file
// sets, one row per user with the name columns, the handle and level, the two
// fields the bulletin prints and the whole 414-byte user record, and an index
// on last and first name. A lookup is one step of a prepared statement that
// finds the row through that index and copies the record out, as the ISAM
// retrieval does.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace bench {

std::string sqlite_db_path(const std::string& scratch, uint32_t users);
// Builds the database unless it is there. An error text, empty on success.
std::string ensure_sqlite_db(const std::string& scratch, uint32_t users);

// The query the sqlite3 command-line program answers in the whole-process
// benchmark: the bulletin's two fields of one user.
std::string sqlite_cli_query(uint32_t k);

enum class SqliteLocking {
  normal,     // every lookup is its own read transaction (the default)
  exclusive,  // PRAGMA locking_mode = EXCLUSIVE: the lock is kept
};

class SqliteLookup {
 public:
  SqliteLookup() = default;
  SqliteLookup(const SqliteLookup&) = delete;
  SqliteLookup& operator=(const SqliteLookup&) = delete;
  ~SqliteLookup();

  std::string open(const std::string& path, SqliteLocking locking);
  // Finds the user and copies the record into record (414 bytes). False when
  // no row matched or the step failed.
  bool find(const std::string& first, const std::string& last, uint8_t* record);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
};

}  // namespace bench
