#include "engine/analytics/analytics_outbox.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace swell {

namespace fs = std::filesystem;

namespace {

std::mt19937_64 seededFromEntropy() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(),
                     device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

int64_t millisecondsSinceEpoch() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Rows are ordered by seq. Rows are never deleted, so the seq SQLite picks for a new row (one
// more than the largest) only grows: a row written later sorts after every row before it.
// No index beyond the key: each one is another page written on the main thread for every event
// (the uploader finds the unsent rows by seq). Ids are unique by construction, 128 random bits
// each, so they need no UNIQUE index either.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events ("
    " seq INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL,"
    " sdk TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " params TEXT NOT NULL,"
    " time INTEGER NOT NULL,"
    " sent INTEGER NOT NULL DEFAULT 0)";

}  // namespace

AnalyticsOutbox::AnalyticsOutbox(fs::path dataDir)
    : dataDir_(std::move(dataDir)), ids_(seededFromEntropy()) {
  if (!dataDir_.empty()) file_ = dataDir_ / kFileName;
}

AnalyticsOutbox::~AnalyticsOutbox() {
  sqlite3_finalize(insert_);
  sqlite3_close(db_);
}

bool AnalyticsOutbox::fail(const std::string& what) {
  error_ =
      (file_.empty() ? std::string("analytics outbox (in memory)") : file_.string()) + ": " + what;
  return false;
}

bool AnalyticsOutbox::open() {
  if (tried_) return isOpen();
  tried_ = true;
  if (!dataDir_.empty()) {
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (!fs::is_directory(dataDir_, ec))
      return fail("the folder " + dataDir_.string() + " is not a folder that can be made");
  }
  sqlite3* db = nullptr;
  // Only the main thread uses this connection; the uploader has its own.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file_.empty() ? ":memory:" : file_.c_str(), &db, flags, nullptr);
  auto refuse = [&](const std::string& step) {
    std::string why = step + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    sqlite3_close(db);
    return fail(why);
  };
  if (rc != SQLITE_OK) return refuse("cannot open");
  // The uploader's transactions are a single short UPDATE; waiting for one beats refusing a row.
  sqlite3_busy_timeout(db, 2000);
  // WAL with synchronous=NORMAL: a commit is in the log before the call returns, so a killed
  // process loses nothing; only a power cut may lose the last few commits, which is acceptable
  // for analytics and keeps fsync off the main thread's path.
  if (!file_.empty() && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr))
    return refuse("cannot open");
  if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr))
    return refuse("cannot open");
  // The game only appends: a small page cache is enough, and keeps a long session's memory flat
  // (the default lets the cache grow to 2 MB as the outbox grows).
  sqlite3_exec(db, "PRAGMA cache_size=-128", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr)) return refuse("cannot open");
  if (sqlite3_prepare_v3(db,
                         "INSERT INTO events (id, sdk, name, params, time) VALUES (?, ?, ?, ?, ?)",
                         -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr))
    return refuse("the events table does not have the expected columns");
  db_ = db;
  error_.clear();
  return true;
}

std::string AnalyticsOutbox::newId() {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(ids_()),
                static_cast<unsigned long long>(ids_()));
  return text;
}

void AnalyticsOutbox::leaveCheckpointsToOthers() {
  if (db_) sqlite3_exec(db_, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
}

bool AnalyticsOutbox::append(std::string_view sdk, std::string_view name,
                             const nlohmann::json& params) {
  if (!db_) return error_.empty() ? fail("not open") : false;
  std::string id = newId();
  // Text that is not UTF-8 is stored with replacement characters rather than refused: the event
  // is data, and JSON can carry nothing else.
  std::string paramsText = params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  sqlite3_bind_text(insert_, 1, id.data(), int(id.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert_, 2, sdk.data(), int(sdk.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert_, 3, name.data(), int(name.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert_, 4, paramsText.data(), int(paramsText.size()), SQLITE_STATIC);
  sqlite3_bind_int64(insert_, 5, millisecondsSinceEpoch());
  // Outside an explicit transaction the single INSERT commits on its own.
  int rc = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  if (rc != SQLITE_DONE) return fail(std::string("cannot write an event: ") + sqlite3_errmsg(db_));
  return true;
}

}  // namespace swell
