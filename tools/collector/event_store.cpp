#include "event_store.h"

#include <sqlite3.h>

#include "pg_event_store.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace swell::collector {

namespace {

/// Marks the file as this collector's, so it never takes another program's database (the game's
/// own outbox, say) for its own and writes into it. "SwCo".
constexpr int kApplicationId = 0x5377436f;
/// 1: events alone (counted by scanning). 2: the install id per event, and the counts kept.
constexpr int kSchemaVersion = 2;

constexpr const char* kEventsTable = R"sql(
  CREATE TABLE events (
    id       TEXT PRIMARY KEY NOT NULL,
    sdk      TEXT NOT NULL,
    name     TEXT NOT NULL,
    params   TEXT NOT NULL,
    time     INTEGER NOT NULL,
    received INTEGER NOT NULL,
    install  TEXT NOT NULL DEFAULT ''
  ) WITHOUT ROWID;
)sql";

// The counts, bumped in the transaction that stores the events they count. level_devices and
// devices hold each install id once per place it counts, so a repeat play does not count again;
// keyed by the install id first, since a batch is one device's: its rows sit together, and a
// batch writes a page or two of them rather than one page per event.
constexpr const char* kCountTables = R"sql(
  CREATE TABLE totals (
    one       INTEGER PRIMARY KEY CHECK (one = 1),
    events    INTEGER NOT NULL,
    devices   INTEGER NOT NULL,
    anonymous INTEGER NOT NULL
  );
  INSERT INTO totals VALUES (1, 0, 0, 0);
  CREATE TABLE level_counts (
    level            INTEGER PRIMARY KEY,
    started          INTEGER NOT NULL,
    achieved         INTEGER NOT NULL,
    started_devices  INTEGER NOT NULL,
    achieved_devices INTEGER NOT NULL
  );
  CREATE TABLE level_devices (
    install TEXT NOT NULL,
    level   INTEGER NOT NULL,
    step    INTEGER NOT NULL,
    PRIMARY KEY (install, level, step)
  ) WITHOUT ROWID;
  CREATE TABLE devices (install TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;
)sql";

/// A prepared statement, finalised with the object.
class Statement {
 public:
  Statement() = default;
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
  int rc_ = SQLITE_MISUSE;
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

void bindText(sqlite3_stmt* s, int i, const std::string& text) {
  sqlite3_bind_text(s, i, text.data(), int(text.size()), SQLITE_STATIC);
}

/// What one transaction adds to the counts.
struct Counts {
  int64_t events = 0, devices = 0, anonymous = 0;
  std::map<int64_t, LevelCount> levels;

  void addTo(Counts& into) const {
    into.events += events;
    into.devices += devices;
    into.anonymous += anonymous;
    for (auto& [level, c] : levels) {
      LevelCount& l = into.levels[level];
      l.level = level;
      l.started += c.started;
      l.achieved += c.achieved;
      l.startedDevices += c.startedDevices;
      l.achievedDevices += c.achievedDevices;
    }
  }
};

/// The statements that count a new event inside the transaction that stores it.
struct Counter {
  explicit Counter(sqlite3* db)
      : newDevice(db, "INSERT OR IGNORE INTO devices (install) VALUES (?)"),
        newLevelDevice(db,
                       "INSERT OR IGNORE INTO level_devices (install, level, step) "
                       "VALUES (?, ?, ?)"),
        bumpTotals(db,
                   "UPDATE totals SET events = events + ?, devices = devices + ?, "
                   "anonymous = anonymous + ?"),
        bumpLevel(db, R"sql(
          INSERT INTO level_counts VALUES (?, ?, ?, ?, ?) ON CONFLICT (level) DO UPDATE SET
            started = started + excluded.started, achieved = achieved + excluded.achieved,
            started_devices = started_devices + excluded.started_devices,
            achieved_devices = achieved_devices + excluded.achieved_devices
        )sql") {}

  bool ok() const {
    return newDevice.ok() && newLevelDevice.ok() && bumpTotals.ok() && bumpLevel.ok();
  }

  /// Whether an INSERT OR IGNORE added its row; -1 when it failed.
  static int inserted(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc != SQLITE_DONE ? -1 : sqlite3_changes(sqlite3_db_handle(s)) == 1;
  }

  /// Counts `e`, new to the store and counting at `place` in the funnel, into `c`; false when
  /// the database failed.
  bool count(const Event& e, const std::optional<LevelStep>& place, Counts& c) {
    c.events++;
    if (e.install.empty()) {
      c.anonymous++;
    } else if (seen.insert(e.install).second) {
      bindText(newDevice.get(), 1, e.install);
      int added = inserted(newDevice.get());
      if (added < 0) return false;
      c.devices += added;
    }
    if (!place) return true;
    LevelCount& l = c.levels[place->level];
    l.level = place->level;
    bool started = place->step == FunnelStep::Started;
    (started ? l.started : l.achieved)++;
    int added = 1;  // an event without an install id is a device of its own
    if (!e.install.empty()) {
      sqlite3_stmt* s = newLevelDevice.get();
      bindText(s, 1, e.install);
      sqlite3_bind_int64(s, 2, place->level);
      sqlite3_bind_int(s, 3, started ? 0 : 1);
      if ((added = inserted(s)) < 0) return false;
    }
    (started ? l.startedDevices : l.achievedDevices) += added;
    return true;
  }

  /// Adds `c` to the count tables.
  bool write(const Counts& c) {
    sqlite3_stmt* t = bumpTotals.get();
    sqlite3_bind_int64(t, 1, c.events);
    sqlite3_bind_int64(t, 2, c.devices);
    sqlite3_bind_int64(t, 3, c.anonymous);
    bool ok = sqlite3_step(t) == SQLITE_DONE && sqlite3_changes(sqlite3_db_handle(t)) == 1;
    sqlite3_reset(t);
    for (auto it = c.levels.begin(); ok && it != c.levels.end(); ++it) {
      const LevelCount& l = it->second;
      sqlite3_stmt* s = bumpLevel.get();
      int64_t values[] = {l.level, l.started, l.achieved, l.startedDevices, l.achievedDevices};
      for (int i = 0; i < 5; ++i) sqlite3_bind_int64(s, i + 1, values[i]);
      ok = sqlite3_step(s) == SQLITE_DONE;
      sqlite3_reset(s);
    }
    return ok;
  }

  Statement newDevice, newLevelDevice, bumpTotals, bumpLevel;
  /// The install ids already looked up in this transaction: a batch is one device's.
  std::set<std::string> seen;
};

/// Counts every event the file holds into its (empty) count tables: the upgrade of a file made
/// before the counts were kept. Inside the caller's transaction.
bool countEverything(sqlite3* db, std::string& error) {
  Counter counter(db);
  Statement rows(db, "SELECT sdk, name, params, install FROM events");
  if (!counter.ok() || !rows.ok()) {
    error = sqlite3_errmsg(db);
    return false;
  }
  Counts counts;
  Event e;
  auto column = [&](int i) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), i));
    return std::string(text ? text : "", size_t(sqlite3_column_bytes(rows.get(), i)));
  };
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    e.sdk = column(0);
    e.name = column(1);
    e.params = column(2);
    e.install = column(3);
    if (!counter.count(e, levelStepOf(e), counts)) break;
  }
  if (rc != SQLITE_DONE || !counter.write(counts)) {
    error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

/// Checks the file is ours and whole, or makes a new one ours, upgrading one from an older
/// collector; the reason when it cannot. `upgraded` says whether it upgraded.
bool prepare(sqlite3* db, bool& upgraded, std::string& error) {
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
  std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
  if (appId == 0 && tables == 0) {
    // Larger pages than the default: a batch appends its events in fewer, larger writes.
    std::string sql =
        "PRAGMA page_size = 16384; BEGIN; " + std::string(kEventsTable) + kCountTables + stamp;
    return exec(db, sql.c_str(), error);
  }
  if (appId != kApplicationId) {
    error = "not a swell-collector database";
    return false;
  }
  if (version != 1 && version != kSchemaVersion) {
    error = "database version " + std::to_string(version) + ", this collector reads 1 to " +
            std::to_string(kSchemaVersion);
    return false;
  }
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
  if (version == kSchemaVersion) return true;
  // Only now that the file is known to be ours and whole may anything be written to it; the
  // upgrade is one transaction, so a kill during it leaves the old file.
  std::string sql =
      "BEGIN IMMEDIATE; ALTER TABLE events ADD COLUMN install TEXT NOT NULL "
      "DEFAULT ''; " +
      std::string(kCountTables);
  if (!exec(db, sql.c_str(), error) || !countEverything(db, error) ||
      !exec(db, stamp.c_str(), error)) {
    std::string ignored;
    exec(db, "ROLLBACK", ignored);
    return false;
  }
  upgraded = true;
  return true;
}

/// The counts as the tables hold them.
bool readCounts(sqlite3* db, Counts& out, std::string& error) {
  Statement totals(db, "SELECT events, devices, anonymous FROM totals");
  Statement levels(db, "SELECT * FROM level_counts ORDER BY level");
  if (!totals.ok() || !levels.ok() || sqlite3_step(totals.get()) != SQLITE_ROW) {
    error = sqlite3_errmsg(db);
    return false;
  }
  out.events = sqlite3_column_int64(totals.get(), 0);
  out.devices = sqlite3_column_int64(totals.get(), 1);
  out.anonymous = sqlite3_column_int64(totals.get(), 2);
  int rc;
  while ((rc = sqlite3_step(levels.get())) == SQLITE_ROW) {
    LevelCount l;
    int64_t* fields[] = {&l.level, &l.started, &l.achieved, &l.startedDevices, &l.achievedDevices};
    for (int i = 0; i < 5; ++i) *fields[i] = sqlite3_column_int64(levels.get(), i);
    out.levels[l.level] = l;
  }
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  return rc == SQLITE_DONE;
}

/// The embedded store. One writer connection, used by one thread at a time for a transaction of
/// the batches waiting; the counts are also held in memory, under their own short lock, so a
/// summary never waits for a batch.
///
/// Durability: WAL with synchronous=FULL, so a batch is on the disk (the log fsynced) before
/// add() returns and the post is answered: an acknowledged batch survives a kill of the
/// collector and a power cut alike. A commit is one fsync; the batches that arrive while one
/// is written share the next (group commit), so many posts at once cost few fsyncs.
class SqliteEventStore final : public EventStore {
 public:
  SqliteEventStore(sqlite3* db, std::filesystem::path file, Counts counts, bool upgraded)
      : connection_{db},
        db_(db),
        file_(std::move(file)),
        insert_(db,
                "INSERT OR IGNORE INTO events (id, sdk, name, params, time, received, install) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        counter_(db),
        counts_(std::move(counts)),
        upgraded_(upgraded) {}

  bool ready(std::string& error) {
    if (!insert_.ok() || !counter_.ok()) error = sqlite3_errmsg(db_);
    return error.empty();
  }

  // Group commit: a batch that arrives while another transaction is being written waits, and
  // the batches waiting then go together in the next one, each in a savepoint of its own (so
  // each is still all or nothing). Many posts at once share one fsync.
  StoreResult add(const std::vector<Event>& events, int64_t receivedMs) override {
    Pending me{&events, receivedMs, {}, {}, {}};
    // Reading each event's level means parsing its parameters: done here, on the posting
    // thread, so the one thread writing transactions does only the database's work.
    me.places.reserve(events.size());
    for (const Event& e : events) me.places.push_back(levelStepOf(e));
    std::unique_lock lock(queue_);
    waiting_.push_back(&me);
    while (!me.done) {
      if (committing_) {
        committed_.wait(lock);
        continue;
      }
      committing_ = true;
      std::vector<Pending*> group;
      group.swap(waiting_);
      lock.unlock();
      commitGroup(group);
      lock.lock();
      committing_ = false;
      for (Pending* p : group) p->done = true;
      committed_.notify_all();
    }
    return me.result;
  }

  bool summary(Summary& out, std::string&) override {
    std::lock_guard read(counting_);
    out = Summary{counts_.events, counts_.devices, counts_.anonymous, {}};
    out.levels.reserve(counts_.levels.size());
    for (auto& [level, c] : counts_.levels) out.levels.push_back(c);
    return true;
  }

  bool recount(Summary& out, std::string& error) override {
    out = Summary{};
    // Its own connection: in WAL it reads a snapshot while the writer goes on.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_busy_timeout(db, 5000) == SQLITE_OK && recountOn(db, out);
    if (!ok) {
      error = file_.string() + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
      out = Summary{};
    }
    sqlite3_close(db);
    return ok;
  }

  nlohmann::json state() override {
    std::lock_guard read(counting_);
    return {{"backend", "sqlite"},
            {"file", file_.string()},
            {"journal", "wal"},
            {"synchronous", "full"},
            {"schemaVersion", kSchemaVersion},
            {"upgraded", upgraded_},
            {"transactions", groups_},
            {"batches", batches_},
            {"accepted", accepted_},
            {"duplicates", duplicates_},
            {"failures", failures_},
            {"events", counts_.events}};
  }

 private:
  /// A batch waiting for its transaction.
  struct Pending {
    const std::vector<Event>* events;
    int64_t receivedMs;
    StoreResult result;
    Counts added;
    std::vector<std::optional<LevelStep>> places;  ///< each event's place in the funnel
    bool done = false;
  };

  /// Stores one batch inside the open transaction; false with `error` set.
  bool insertBatch(Pending& p, std::string& error) {
    counter_.seen.clear();  // a rolled-back batch's device lookups must not count as done
    sqlite3_stmt* s = insert_.get();
    for (size_t i = 0; i < p.events->size(); ++i) {
      const Event& e = (*p.events)[i];
      bindText(s, 1, e.id);
      bindText(s, 2, e.sdk);
      bindText(s, 3, e.name);
      bindText(s, 4, e.params);
      sqlite3_bind_int64(s, 5, e.time);
      sqlite3_bind_int64(s, 6, p.receivedMs);
      bindText(s, 7, e.install);
      int rc = sqlite3_step(s);
      bool isNew = sqlite3_changes(db_) == 1;
      sqlite3_reset(s);
      if (rc != SQLITE_DONE || (isNew && !counter_.count(e, p.places[i], p.added))) {
        error = sqlite3_errmsg(db_);
        return false;
      }
      (isNew ? p.result.accepted : p.result.duplicates)++;
    }
    return true;
  }

  /// One transaction for the batches of `group`, setting each one's result.
  void commitGroup(const std::vector<Pending*>& group) {
    std::string error, ignored;
    bool open = exec(db_, "BEGIN IMMEDIATE", error);
    Counts added;
    for (Pending* p : group) {
      std::string why;
      if (!open) {
        why = error;
      } else if (!exec(db_, "SAVEPOINT batch", why) || !insertBatch(*p, why)) {
        if (sqlite3_get_autocommit(db_)) {
          // The database ended the whole transaction itself (a full disk, say): every batch
          // of the group is lost, and none of them may now go in on its own.
          open = false;
          error = why;
        } else {
          exec(db_, "ROLLBACK TO batch", ignored);
        }
      }
      if (open) exec(db_, "RELEASE batch", ignored);
      if (why.empty()) {
        p->added.addTo(added);
      } else {
        p->result = StoreResult{0, 0, file_.string() + ": " + why};
      }
    }
    sqlite3_clear_bindings(insert_.get());
    if (open && (!counter_.write(added) || !exec(db_, "COMMIT", error))) {
      if (error.empty()) error = sqlite3_errmsg(db_);
      exec(db_, "ROLLBACK", ignored);
      open = false;
    }
    std::lock_guard read(counting_);
    groups_++;
    for (Pending* p : group) {
      if (!open && p->result.ok()) p->result = StoreResult{0, 0, file_.string() + ": " + error};
      if (!p->result.ok()) {
        failures_++;
        continue;
      }
      batches_++;
      accepted_ += p->result.accepted;
      duplicates_ += p->result.duplicates;
    }
    if (open) added.addTo(counts_);
  }

  /// Counts by scanning, in SQL of its own rather than through Counter, so it checks that.
  static bool recountOn(sqlite3* db, Summary& out) {
    Statement totals(db,
                     "SELECT count(*), count(DISTINCT nullif(install, '')), "
                     "coalesce(sum(install = ''), 0) FROM events");
    if (!totals.ok() || sqlite3_step(totals.get()) != SQLITE_ROW) return false;
    out.events = sqlite3_column_int64(totals.get(), 0);
    out.devices = sqlite3_column_int64(totals.get(), 1);
    out.anonymousEvents = sqlite3_column_int64(totals.get(), 2);
    Statement levels(db, R"sql(
      SELECT json_extract(params, '$.fb_level') AS level,
             sum(name = 'level_started'), sum(name = 'fb_mobile_level_achieved'),
             count(DISTINCT CASE WHEN name = 'level_started' THEN nullif(install, '') END)
               + sum(name = 'level_started' AND install = ''),
             count(DISTINCT CASE WHEN name = 'fb_mobile_level_achieved'
                   THEN nullif(install, '') END)
               + sum(name = 'fb_mobile_level_achieved' AND install = '')
      FROM events
      WHERE sdk = 'social' AND name IN ('level_started', 'fb_mobile_level_achieved')
        AND json_type(params, '$.fb_level') = 'integer'
        -- beyond 64 bits json_type still says integer, but the value comes out as a real
        AND typeof(json_extract(params, '$.fb_level')) = 'integer'
      GROUP BY level ORDER BY level
    )sql");
    if (!levels.ok()) return false;
    int rc;
    while ((rc = sqlite3_step(levels.get())) == SQLITE_ROW) {
      LevelCount l;
      int64_t* fields[] = {&l.level, &l.started, &l.achieved, &l.startedDevices,
                           &l.achievedDevices};
      for (int i = 0; i < 5; ++i) *fields[i] = sqlite3_column_int64(levels.get(), i);
      out.levels.push_back(l);
    }
    return rc == SQLITE_DONE;
  }

  /// Closes the connection after the statements below are finalised.
  struct Connection {
    sqlite3* db;
    ~Connection() { sqlite3_close(db); }
  } connection_;
  sqlite3* db_;
  std::filesystem::path file_;
  std::mutex queue_;  // the batches waiting and whether a transaction is being written
  std::condition_variable committed_;
  std::vector<Pending*> waiting_;
  bool committing_ = false;
  // Only the thread writing a transaction uses these.
  Statement insert_;
  Counter counter_;
  std::mutex counting_;  // the counts in memory and the run's figures; held only briefly
  Counts counts_;
  bool upgraded_;
  int64_t groups_ = 0, batches_ = 0, accepted_ = 0, duplicates_ = 0, failures_ = 0;
};

}  // namespace

std::unique_ptr<EventStore> EventStore::open(const std::filesystem::path& file,
                                             std::string& error) {
  if (isPostgresUri(file.native())) return openPostgresStore(file.native(), error);
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
    error = file.string() + ": not a regular file";
    return nullptr;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::string why;
  bool upgraded = false;
  Counts counts;
  if (rc != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  } else {
    sqlite3_busy_timeout(db, 5000);
    // A larger page cache keeps the indexes' upper pages in memory at millions of events; the
    // savepoints' undo stays in memory rather than in temporary files.
    if (prepare(db, upgraded, why) && exec(db, "PRAGMA journal_mode = WAL", why) &&
        exec(db, "PRAGMA synchronous = FULL", why) && exec(db, "PRAGMA cache_size = -65536", why) &&
        exec(db, "PRAGMA temp_store = MEMORY", why))
      readCounts(db, counts, why);
  }
  std::unique_ptr<SqliteEventStore> store;
  if (why.empty()) {
    store = std::make_unique<SqliteEventStore>(db, file, std::move(counts), upgraded);
    if (!store->ready(why)) store.reset();  // closes db
    db = nullptr;
  }
  if (!why.empty()) {
    sqlite3_close(db);
    // SQLite's integrity report spans lines; the error stays one.
    for (auto& c : why)
      if (c == '\n') c = ' ';
    error = file.string() + ": " + why;
    return nullptr;
  }
  return store;
}

}  // namespace swell::collector
