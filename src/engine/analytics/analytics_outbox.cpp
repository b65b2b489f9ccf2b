#include "engine/analytics/analytics_outbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace swell {

namespace fs = std::filesystem;

namespace {

// Rows are ordered by seq. Rows are only ever deleted oldest first and never the newest one, so
// the seq SQLite picks for a new row (one more than the largest) only grows, and the rows held
// are exactly those from the smallest seq to the largest: their count is a subtraction.
// No index beyond the key: each one is another page written on the main thread for every event
// (the uploader finds the waiting rows by seq). Ids are unique by construction, 128 random bits
// each, so they need no UNIQUE index either.
constexpr const char* kEventsTable =
    "CREATE TABLE events ("
    " seq INTEGER PRIMARY KEY,"
    " id TEXT NOT NULL,"
    " sdk TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " params TEXT NOT NULL,"
    " time INTEGER NOT NULL,"
    " sent INTEGER NOT NULL DEFAULT 0,"  // a State
    " reason TEXT)";                     // why the collector refused the row
// The outbox's own counters: "dropped", the waiting rows the caps removed, not reported yet.
constexpr const char* kStateTable =
    "CREATE TABLE IF NOT EXISTS outbox_state (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO outbox_state VALUES ('dropped', 0)";

const std::set<std::string> kFirstColumns = {"seq", "id", "sdk", "name", "params", "time", "sent"};

/// Whether `columns` are those of an outbox's events table, of this version or the first.
bool isOutboxTable(std::set<std::string> columns) {
  if (columns == kFirstColumns) return true;
  columns.erase("reason");
  return columns == kFirstColumns;
}

/// The column names of `table`, empty when there is no such table; false when the read fails.
bool columnsOf(sqlite3* db, const char* table, std::set<std::string>& out) {
  sqlite3_stmt* st = nullptr;
  std::string sql = std::string("PRAGMA table_info(") + table + ")";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

/// The single integer `sql` answers (0 for NULL); false when it fails.
bool queryInt(sqlite3* db, const char* sql, int64_t& out) {
  sqlite3_stmt* st = nullptr;
  bool ok =
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
  if (ok) out = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return ok;
}

}  // namespace

std::mt19937_64 seededEventIds() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(),
                     device(), device(), device(), device()};
  return std::mt19937_64(seed);
}

int64_t eventTimeNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string newEventId(std::mt19937_64& random) {
  // The time in ms comes first (48 bits), then 80 random ones: ids made at about the same time
  // sit together in the collector's index, so a batch appends to it instead of touching a page
  // of it an event.
  char text[33];
  auto ms = static_cast<unsigned long long>(eventTimeNow()) & 0xffffffffffffULL;
  std::snprintf(text, sizeof text, "%012llx%04llx%016llx", ms,
                static_cast<unsigned long long>(random() & 0xffff),
                static_cast<unsigned long long>(random()));
  return text;
}

AnalyticsOutbox::AnalyticsOutbox(fs::path dataDir)
    : dataDir_(std::move(dataDir)), ids_(seededEventIds()) {
  if (!dataDir_.empty()) file_ = dataDir_ / kFileName;
}

AnalyticsOutbox::~AnalyticsOutbox() {
  for (sqlite3_stmt* st : {insert_, range_, oldest_, dropUpTo_, countDropped_})
    sqlite3_finalize(st);
  sqlite3_close(db_);
}

bool AnalyticsOutbox::fail(const std::string& what) {
  error_ =
      (file_.empty() ? std::string("analytics outbox (in memory)") : file_.string()) + ": " + what;
  return false;
}

bool AnalyticsOutbox::prepareSchema(sqlite3* db, std::string& why) {
  std::set<std::string> columns;
  if (!columnsOf(db, "events", columns)) {
    why = "cannot open: " + std::string(sqlite3_errmsg(db));
    return false;
  }
  std::set<std::string> current = kFirstColumns;
  current.insert("reason");
  std::string sql;
  if (columns.empty()) {
    sql = std::string("BEGIN; ") + kEventsTable + "; " + kStateTable + "; COMMIT";
  } else if (columns == kFirstColumns) {
    // An outbox from before refusals: every row it holds is kept as it is.
    sql = std::string("BEGIN; ALTER TABLE events ADD COLUMN reason TEXT; ") + kStateTable +
          "; COMMIT";
  } else if (columns == current) {
    sql = kStateTable;
  } else {
    why = "the events table does not have the expected columns";
    return false;
  }
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    why = "cannot open: " + std::string(sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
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
  auto refuse = [&](const std::string& why) {
    for (sqlite3_stmt** st : {&insert_, &range_, &oldest_, &dropUpTo_, &countDropped_}) {
      sqlite3_finalize(*st);
      *st = nullptr;
    }
    sqlite3_close(db);
    return fail(why);
  };
  auto refuseStep = [&](const std::string& step) {
    return refuse(step + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  };
  if (rc != SQLITE_OK) return refuseStep("cannot open");
  // The uploader's transactions are short; waiting for one beats refusing a row.
  sqlite3_busy_timeout(db, 2000);
  // Read before anything is written: another program's database is not ours to change.
  std::set<std::string> columns;
  if (!columnsOf(db, "events", columns)) return refuseStep("cannot open");
  if (!columns.empty() && !isOutboxTable(columns))
    return refuse("the events table does not have the expected columns");
  // WAL with synchronous=NORMAL: a commit is in the log before the call returns, so a killed
  // process loses nothing; only a power cut may lose the last few commits, which is acceptable
  // for analytics and keeps fsync off the main thread's path.
  if (!file_.empty() && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr))
    return refuseStep("cannot open");
  if (sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr))
    return refuseStep("cannot open");
  // A log copied whole starts over at its beginning; this cuts the file back as it does.
  sqlite3_exec(db, ("PRAGMA journal_size_limit=" + std::to_string(kLogKeepBytes)).c_str(), nullptr,
               nullptr, nullptr);
  // The game only appends: a small page cache is enough, and keeps a long session's memory flat
  // (the default lets the cache grow to 2 MB as the outbox grows).
  sqlite3_exec(db, "PRAGMA cache_size=-128", nullptr, nullptr, nullptr);
  std::string why;
  if (!prepareSchema(db, why)) return refuse(why);
  bool prepared =
      !sqlite3_prepare_v3(db,
                          "INSERT INTO events (id, sdk, name, params, time) VALUES (?, ?, ?, ?, ?)",
                          -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) &&
      // Two lookups at the ends of the key: min and max in one SELECT would read every row.
      !sqlite3_prepare_v3(db, "SELECT (SELECT min(seq) FROM events), (SELECT max(seq) FROM events)",
                          -1, SQLITE_PREPARE_PERSISTENT, &range_, nullptr) &&
      !sqlite3_prepare_v3(
          db,
          (std::string("SELECT seq, sent, ") + kRowBytesSql + " FROM events ORDER BY seq").c_str(),
          -1, SQLITE_PREPARE_PERSISTENT, &oldest_, nullptr) &&
      !sqlite3_prepare_v3(db, "DELETE FROM events WHERE seq <= ?", -1, SQLITE_PREPARE_PERSISTENT,
                          &dropUpTo_, nullptr) &&
      !sqlite3_prepare_v3(db, "UPDATE outbox_state SET value = value + ? WHERE key = 'dropped'", -1,
                          SQLITE_PREPARE_PERSISTENT, &countDropped_, nullptr);
  if (!prepared) return refuse("the events table does not have the expected columns");

  // An outbox past the row cap (one written before there was a cap) is cut down at once, in
  // one statement, so that the first event does not pay for it a row at a time.
  int64_t first = 0, last = 0;
  if (!queryInt(db, "SELECT min(seq) FROM events", first) ||
      !queryInt(db, "SELECT max(seq) FROM events", last))
    return refuseStep("cannot read");
  rows_ = last > 0 ? last - first + 1 : 0;
  if (rows_ > kMaxRows) {
    std::string keepFrom = std::to_string(last - kMaxRows + 1);
    int64_t waited = 0;
    std::string sql =
        "BEGIN IMMEDIATE; UPDATE outbox_state SET value = value + (SELECT count(*) "
        "FROM events WHERE sent = 0 AND seq < " +
        keepFrom + ") WHERE key = 'dropped'; DELETE FROM events WHERE seq < " + keepFrom +
        "; COMMIT";
    // Should it fail (the uploader of another run writing, say), the writes make the room.
    if (queryInt(db, ("SELECT count(*) FROM events WHERE sent = 0 AND seq < " + keepFrom).c_str(),
                 waited) &&
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
      rows_ = kMaxRows;
      dropped_ = waited;
    } else {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  if (!queryInt(db, (std::string("SELECT total(") + kRowBytesSql + ") FROM events").c_str(),
                bytes_))
    return refuseStep("cannot read");
  sqlite3_wal_hook(db, &AnalyticsOutbox::onLogCommit, this);
  db_ = db;
  error_.clear();
  return true;
}

std::string AnalyticsOutbox::newId() {
  return newEventId(ids_);
}

void AnalyticsOutbox::leaveCheckpointsTo(std::function<void()> ask) {
  askForCheckpoint_ = std::move(ask);
}

int AnalyticsOutbox::onLogCommit(void* self, sqlite3* db, const char* name, int frames) {
  auto& outbox = *static_cast<AnalyticsOutbox*>(self);
  if (frames < outbox.askedAtFrames_) outbox.askedAtFrames_ = 0;  // the log started over
  if (frames >= kGameCheckpointFrames) {
    // Passive: copies what it can without waiting for the uploader's reads or writes.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (outbox.askForCheckpoint_ && frames >= kUploaderCheckpointFrames &&
             (outbox.askedAtFrames_ == 0 ||
              frames >= outbox.askedAtFrames_ + kUploaderCheckpointFrames / 2)) {
    // Asked again only after a while: the uploader may be busy sending.
    outbox.askedAtFrames_ = frames;
    outbox.askForCheckpoint_();
  }
  return SQLITE_OK;
}

bool AnalyticsOutbox::makeRoom(int64_t& count, int64_t& bytes, int64_t& dropped) {
  // The count kept in memory misses the uploader's reports of drops; here it is exact.
  if (sqlite3_step(range_) != SQLITE_ROW) {
    sqlite3_reset(range_);
    return false;
  }
  count = sqlite3_column_int64(range_, 1) - sqlite3_column_int64(range_, 0) + 1;
  sqlite3_reset(range_);
  // Down to a little below the cap, so that the next writes commit on their own again: one
  // write in a hundred pays for the room, not every one.
  int64_t keepRows = count > kMaxRows ? kMaxRows - kMaxRows / 100 : count;
  int64_t keepBytes = bytes > kMaxTextBytes ? kMaxTextBytes - kMaxTextBytes / 100 : bytes;
  int64_t last = -1, droppedNow = 0;
  int rc = SQLITE_ROW;
  // Never the newest row, the one just written: the seqs must keep growing.
  while ((count > keepRows || bytes > keepBytes) && count > 1 &&
         (rc = sqlite3_step(oldest_)) == SQLITE_ROW) {
    last = sqlite3_column_int64(oldest_, 0);
    if (sqlite3_column_int(oldest_, 1) == kWaiting) ++droppedNow;
    bytes -= sqlite3_column_int64(oldest_, 2);
    --count;
  }
  sqlite3_reset(oldest_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  if (last >= 0) {
    sqlite3_bind_int64(dropUpTo_, 1, last);
    rc = sqlite3_step(dropUpTo_);
    sqlite3_reset(dropUpTo_);
    if (rc != SQLITE_DONE) return false;
  }
  if (droppedNow > 0) {
    sqlite3_bind_int64(countDropped_, 1, droppedNow);
    rc = sqlite3_step(countDropped_);
    sqlite3_reset(countDropped_);
    if (rc != SQLITE_DONE) return false;
  }
  dropped += droppedNow;
  return true;
}

bool AnalyticsOutbox::append(std::string_view sdk, std::string_view name,
                             const nlohmann::json& params) {
  if (!db_) return error_.empty() ? fail("not open") : false;
  std::string id = newId();
  // Text that is not UTF-8 is stored with replacement characters rather than refused: the event
  // is data, and JSON can carry nothing else.
  std::string paramsText = params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  int64_t rowBytes = int64_t(id.size() + sdk.size() + name.size() + paramsText.size()) + 8;

  // Most writes are far from the caps: the single INSERT commits on its own (a read of the
  // row count first would be a transaction of its own, and cost as much again). One that
  // reaches a cap makes room in the same transaction, so that a kill never loses a drop's count.
  bool atCap = rows_ + 1 > kMaxRows || bytes_ + rowBytes > kMaxTextBytes;
  if (atCap && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(std::string("cannot write an event: ") + sqlite3_errmsg(db_));

  sqlite3_bind_text(insert_, 1, id.data(), int(id.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert_, 2, sdk.data(), int(sdk.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert_, 3, name.data(), int(name.size()), SQLITE_STATIC);
  sqlite3_bind_text(insert_, 4, paramsText.data(), int(paramsText.size()), SQLITE_STATIC);
  sqlite3_bind_int64(insert_, 5, eventTimeNow());
  int rc = sqlite3_step(insert_);
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  int64_t rows = rows_ + 1, bytes = bytes_ + rowBytes, dropped = 0;
  bool ok = rc == SQLITE_DONE;
  if (atCap) {
    ok = ok && makeRoom(rows, bytes, dropped);
    std::string why = ok ? "" : sqlite3_errmsg(db_);
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      ok = false;
      why = sqlite3_errmsg(db_);
    }
    if (!ok) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail("cannot write an event: " + why);
    }
  }
  if (!ok) return fail(std::string("cannot write an event: ") + sqlite3_errmsg(db_));
  rows_ = rows;
  bytes_ = bytes;
  dropped_ += dropped;
  ++written_;
  return true;
}

}  // namespace swell
