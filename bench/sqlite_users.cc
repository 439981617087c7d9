// Building the SQLite copy of the users, and point lookups in it.
#include "bench/sqlite_users.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>

#include "bench/bench_sets.h"
#include "tools/userset_builder.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// The schema's version, in user_version: a database of an older schema is
// built again.
constexpr int kSchemaVersion = 2;
constexpr const char* kCreate =
    "CREATE TABLE users(id INTEGER PRIMARY KEY, first TEXT NOT NULL, "
    "last TEXT NOT NULL, handle TEXT NOT NULL, level INTEGER NOT NULL, "
    "calls INTEGER NOT NULL, from_text TEXT NOT NULL, record BLOB NOT NULL)";
// The parameter numbers are the bind positions in insert_user, first name before last; kFind
// numbers them the other way round.
constexpr const char* kInsert =
    "INSERT INTO users(id, first, last, handle, level, calls, from_text, record) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
// Both columns are in the index, so the equality tests in kFind can find the row without scanning
// the table.
constexpr const char* kIndex = "CREATE INDEX users_name ON users(last, first)";
constexpr const char* kFind = "SELECT record FROM users WHERE last = ?1 AND first = ?2";

// Call this before closing db, since the text comes from the connection's latest error. A null db
// means SQLite could not allocate a connection.
std::string failure(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// User k becomes row k + 1, so user 0 has id 1. The reset readies the shared statement for the
// next user, whose values replace all eight bindings.
bool insert_user(sqlite3_stmt* insert, uint32_t k) {
  const tools::User u = tools::synthetic_user(k);
  const std::vector<uint8_t> record = user_record_bytes(k);
  sqlite3_bind_int64(insert, 1, k + 1);
  sqlite3_bind_text(insert, 2, u.first.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 3, u.last.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 4, u.handle.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(insert, 5, u.level);
  sqlite3_bind_int(insert, 6, u.calls);
  sqlite3_bind_text(insert, 7, u.from.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(insert, 8, record.data(), static_cast<int>(record.size()),
                    SQLITE_TRANSIENT);
  const bool done = sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_reset(insert);
  return done;
}

// Fills a new database file; the rows go in in user order, the index is
// made afterwards, as a bulk load would.
std::string fill(sqlite3* db, uint32_t users) {
  // Without a journal or syncs an interrupted build cannot be recovered, which is acceptable
  // because ensure_sqlite_db fills a ".part" file and starts it afresh each time. One transaction
  // spans all the inserts, sparing a commit per row.
  if (!exec(db, "PRAGMA journal_mode = OFF") || !exec(db, "PRAGMA synchronous = OFF") ||
      !exec(db, kCreate) || !exec(db, "BEGIN")) {
    return failure(db, "create");
  }
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr) != SQLITE_OK) {
    return failure(db, "prepare insert");
  }
  bool ok = true;
  for (uint32_t k = 0; k < users && ok; ++k) ok = insert_user(insert, k);
  sqlite3_finalize(insert);
  const std::string version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  // The version goes in last, so a file carrying it also has its rows, index and statistics. After
  // a failed insert, the short circuit skips all of these steps.
  if (!ok || !exec(db, "COMMIT") || !exec(db, kIndex) || !exec(db, "ANALYZE") ||
      !exec(db, version.c_str())) {
    return failure(db, "fill");
  }
  return {};
}

// Gives -1 when the file cannot be opened or read; a database whose version was never set gives 0.
// Neither equals kSchemaVersion, so both lead to a rebuild.
int schema_version(const std::string& path) {
  sqlite3* db = nullptr;
  int version = -1;
  sqlite3_stmt* query = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &query, nullptr) == SQLITE_OK &&
      sqlite3_step(query) == SQLITE_ROW) {
    version = sqlite3_column_int(query, 0);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return version;
}

}  // namespace

std::string sqlite_db_path(const std::string& scratch, uint32_t users) {
  return scratch + "/sqlite/users" + std::to_string(users) + ".db";
}

std::string ensure_sqlite_db(const std::string& scratch, uint32_t users) {
  const std::string path = sqlite_db_path(scratch, users);
  if (fs::exists(path) && schema_version(path) == kSchemaVersion) return {};
  std::error_code error;
  fs::remove(path, error);
  fs::create_directories(fs::path(path).parent_path(), error);
  const std::string building = path + ".part";
  fs::remove(building, error);
  sqlite3* db = nullptr;
  std::string e;
  if (sqlite3_open(building.c_str(), &db) != SQLITE_OK) {
    e = failure(db, building);
  } else {
    e = fill(db, users);
  }
  // The close comes after failure() has copied its message, and before the rename, so the file is
  // no longer open when it moves.
  if (sqlite3_close(db) != SQLITE_OK && e.empty()) e = building + ": close failed";
  // Only a finished database gets the final name. The rename also overwrites error, so the check
  // below reports this step and not the earlier removals.
  if (e.empty()) fs::rename(building, path, error);
  if (e.empty() && error) e = path + ": " + error.message();
  return e;
}

std::string sqlite_cli_query(uint32_t k) {
  const tools::User u = tools::synthetic_user(k);
  // The synthetic names are letters only, so they need no quoting.
  return "SELECT calls, from_text FROM users WHERE last = '" + u.last +
         "' AND first = '" + u.first + "';";
}

// The statement goes first, as sqlite3_close refuses a connection with unfinalized statements.
// Both calls accept null, so an object never opened is fine.
SqliteLookup::~SqliteLookup() {
  sqlite3_finalize(find_);
  sqlite3_close(db_);
}

std::string SqliteLookup::open(const std::string& path, SqliteLocking locking) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    return failure(db_, path);
  }
  if (locking == SqliteLocking::exclusive &&
      !exec(db_, "PRAGMA locking_mode = EXCLUSIVE")) {
    return failure(db_, "locking mode");
  }
  if (sqlite3_prepare_v3(db_, kFind, -1, SQLITE_PREPARE_PERSISTENT, &find_, nullptr) !=
      SQLITE_OK) {
    return failure(db_, "prepare find");
  }
  return {};
}

bool SqliteLookup::find(const std::string& first, const std::string& last,
                        uint8_t* record) {
  // SQLITE_STATIC makes no copy, so both strings must stay unchanged until the step is over. The
  // next call binds both again before stepping.
  sqlite3_bind_text(find_, 1, last.data(), static_cast<int>(last.size()), SQLITE_STATIC);
  sqlite3_bind_text(find_, 2, first.data(), static_cast<int>(first.size()), SQLITE_STATIC);
  bool found = false;
  if (sqlite3_step(find_) == SQLITE_ROW) {
    const void* blob = sqlite3_column_blob(find_, 0);
    const int size = sqlite3_column_bytes(find_, 0);
    // The caller's buffer has a fixed length, so a blob of any other size counts as not found and
    // leaves record untouched.
    if (blob != nullptr && size == tools::kUserRecordLength) {
      std::memcpy(record, blob, static_cast<size_t>(size));
      found = true;
    }
  }
  // The blob pointer dies here, hence the copy above. Without the reset, the next call could not
  // bind new names, and the read transaction would stay open.
  sqlite3_reset(find_);
  return found;
}

}  // namespace bench
