#include "event_store.h"

#include <sqlite3.h>

namespace swell::collector {

namespace {

/// Marks the file as this collector's, so it never takes another program's database (the game's
/// own outbox, say) for its own and writes into it. "SwCo".
constexpr int kApplicationId = 0x5377436f;
constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
  CREATE TABLE events (
    id       TEXT PRIMARY KEY NOT NULL,
    sdk      TEXT NOT NULL,
    name     TEXT NOT NULL,
    params   TEXT NOT NULL,
    time     INTEGER NOT NULL,
    received INTEGER NOT NULL
  ) WITHOUT ROWID;
)sql";

/// A prepared statement, finalised with the object.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

/// Runs SQL that returns no rows; false with `error` set from the database.
bool exec(sqlite3* db, const char* sql, std::string& error) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = sqlite3_errmsg(db);
  return false;
}

/// The single integer a pragma or query answers; false with `error` when it fails.
bool queryInt(sqlite3* db, const char* sql, int64_t& out, std::string& error) {
  Statement s(db, sql);
  if (!s.ok() || sqlite3_step(s.get()) != SQLITE_ROW) {
    error = sqlite3_errmsg(db);
    return false;
  }
  out = sqlite3_column_int64(s.get(), 0);
  return true;
}

/// Checks the file is ours and whole, or makes a new one ours; the reason when it cannot.
bool prepare(sqlite3* db, std::string& error) {
  int64_t appId = 0, tables = 0, version = 0;
  // The first read is where a file that is not a database at all shows itself.
  if (!queryInt(db, "PRAGMA application_id", appId, error) ||
      !queryInt(db, "SELECT count(*) FROM sqlite_master", tables, error) ||
      !queryInt(db, "PRAGMA user_version", version, error))
    return false;
  if (sqlite3_db_readonly(db, "main") == 1) {
    error = "read-only";
    return false;
  }
  if (appId == 0 && tables == 0) {
    std::string sql = "BEGIN; " + std::string(kSchema) +
                      "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
    if (!exec(db, sql.c_str(), error)) return false;
  } else if (appId != kApplicationId) {
    error = "not a swell-collector database";
    return false;
  } else if (version != kSchemaVersion) {
    error = "database version " + std::to_string(version) + ", this collector reads " +
            std::to_string(kSchemaVersion);
    return false;
  } else {
    Statement check(db, "PRAGMA quick_check");
    if (!check.ok() || sqlite3_step(check.get()) != SQLITE_ROW) {
      error = sqlite3_errmsg(db);
      return false;
    }
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!text || std::string(text) != "ok") {
      error = std::string("damaged: ") + (text ? text : "?");
      return false;
    }
  }
  // Only now that the file is known to be ours may anything be written to it.
  return exec(db, "PRAGMA journal_mode = WAL", error) &&
         exec(db, "PRAGMA synchronous = NORMAL", error);
}

}  // namespace

std::unique_ptr<EventStore> EventStore::open(const std::filesystem::path& file,
                                             std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
    error = file.string() + ": not a regular file";
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::string why;
  if (rc != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  } else {
    sqlite3_busy_timeout(db, 5000);
    prepare(db, why);
  }
  if (!why.empty()) {
    sqlite3_close(db);
    // SQLite's integrity report spans lines; the error stays one.
    for (auto& c : why)
      if (c == '\n') c = ' ';
    error = file.string() + ": " + why;
    return nullptr;
  }
  return std::unique_ptr<EventStore>(new EventStore(db, file));
}

EventStore::~EventStore() {
  sqlite3_close(db_);
}

StoreResult EventStore::add(const std::vector<Event>& events, int64_t receivedMs) {
  std::lock_guard lock(mutex_);
  StoreResult result;
  std::string error;
  if (!exec(db_, "BEGIN IMMEDIATE", error)) {
    result.error = file_.string() + ": " + error;
    return result;
  }
  {
    Statement insert(db_,
                     "INSERT OR IGNORE INTO events (id, sdk, name, params, time, received) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; insert.ok() && i < events.size(); ++i) {
      const Event& e = events[i];
      sqlite3_stmt* s = insert.get();
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, e.id.data(), int(e.id.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 2, e.sdk.data(), int(e.sdk.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, e.name.data(), int(e.name.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 4, e.params.data(), int(e.params.size()), SQLITE_STATIC);
      sqlite3_bind_int64(s, 5, e.time);
      sqlite3_bind_int64(s, 6, receivedMs);
      if (sqlite3_step(s) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        break;
      }
      (sqlite3_changes(db_) == 1 ? result.accepted : result.duplicates)++;
    }
    if (!insert.ok()) error = sqlite3_errmsg(db_);
  }
  if (error.empty() && exec(db_, "COMMIT", error)) return result;
  std::string ignored;
  exec(db_, "ROLLBACK", ignored);
  return StoreResult{0, 0, file_.string() + ": " + error};
}

bool EventStore::summary(Summary& out, std::string& error) {
  std::lock_guard lock(mutex_);
  out = Summary{};
  if (!queryInt(db_, "SELECT count(*) FROM events", out.events, error)) return false;
  // Only integer levels count: anything else in "fb_level" is not a level the chart can place.
  Statement levels(db_, R"sql(
    SELECT json_extract(params, '$.fb_level') AS level,
           sum(name = 'level_started'), sum(name = 'fb_mobile_level_achieved')
    FROM events
    WHERE sdk = 'social' AND name IN ('level_started', 'fb_mobile_level_achieved')
      AND json_type(params, '$.fb_level') = 'integer'
    GROUP BY level ORDER BY level
  )sql");
  int rc = levels.ok() ? sqlite3_step(levels.get()) : SQLITE_ERROR;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(levels.get()))
    out.levels.push_back({sqlite3_column_int64(levels.get(), 0),
                          sqlite3_column_int64(levels.get(), 1),
                          sqlite3_column_int64(levels.get(), 2)});
  if (rc != SQLITE_DONE) {
    error = file_.string() + ": " + sqlite3_errmsg(db_);
    out = Summary{};
    return false;
  }
  return true;
}

}  // namespace swell::collector
