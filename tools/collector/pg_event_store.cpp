#include "pg_event_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <random>

namespace swell::collector {

namespace {

/// 1: the first schema. A database says which it holds in swell_collector.
constexpr int kPgSchemaVersion = 1;
/// Taken while the tables are checked or made, so collectors starting together make them once.
constexpr int64_t kSchemaLock = 0x5377436f;
/// Connections one collector opens for storing, at most: each batch is a transaction on one.
constexpr size_t kConnections = 8;
/// The kept counts are spread over this many rows, each transaction bumping one, so collectors
/// (and one collector's connections) storing at once do not queue on one row lock until each
/// other's commit. The summary adds them up: a few hundred rows at most.
constexpr int kShards = 32;
/// The most batches, and events, one statement takes when batches wait for a connection: enough
/// to share a commit among all the batches a busy moment brings, few enough that one statement
/// stays short.
constexpr size_t kGroupBatches = 64;
constexpr size_t kGroupEvents = 5000;
/// A transaction the database ended for a deadlock or a conflict is tried again this often.
constexpr int kAttempts = 5;

constexpr const char* kSchema = R"sql(
  CREATE TABLE swell_collector (version integer NOT NULL);
  INSERT INTO swell_collector VALUES (1);
  CREATE TABLE events (
    id       text PRIMARY KEY,
    sdk      text NOT NULL,
    name     text NOT NULL,
    params   text NOT NULL,
    time     bigint NOT NULL,
    received bigint NOT NULL,
    install  text NOT NULL DEFAULT ''
  );
  CREATE TABLE totals (
    shard     integer PRIMARY KEY,
    events    bigint NOT NULL,
    devices   bigint NOT NULL,
    anonymous bigint NOT NULL
  );
  CREATE TABLE level_counts (
    shard            integer NOT NULL,
    level            bigint NOT NULL,
    started          bigint NOT NULL,
    achieved         bigint NOT NULL,
    started_devices  bigint NOT NULL,
    achieved_devices bigint NOT NULL,
    PRIMARY KEY (shard, level)
  );
  CREATE TABLE level_devices (
    install text NOT NULL,
    level   bigint NOT NULL,
    step    smallint NOT NULL,
    PRIMARY KEY (install, level, step)
  );
  CREATE TABLE devices (install text PRIMARY KEY);
)sql";

/// One batch, or several, stored with their counts in one statement. $1 to $7 are the events'
/// columns (received per event), $8 and $9 where each counts in the funnel (its level, and 0
/// for a start or 1 for an achievement; null for an event that counts nowhere), $10 the count
/// row to bump. Answers the ids that were new. Every sub-statement reads one snapshot and sees
/// the others only through what they return, so the counts follow `fresh`, the rows this
/// statement inserted: an id another collector stored first is skipped and counted by it.
constexpr const char* kStoreBatch = R"sql(
  WITH batch AS MATERIALIZED (
    SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::bigint[],
                         $6::bigint[], $7::text[], $8::bigint[], $9::smallint[])
      WITH ORDINALITY AS u(id, sdk, name, params, time, received, install, level, step, n)
  ),
  inserted AS (
    INSERT INTO events (id, sdk, name, params, time, received, install)
    SELECT id, sdk, name, params, time, received, install FROM batch ORDER BY n
    ON CONFLICT (id) DO NOTHING RETURNING id
  ),
  fresh AS MATERIALIZED (
    SELECT b.install, b.level, b.step FROM inserted JOIN batch b USING (id)
  ),
  new_devices AS (
    INSERT INTO devices
    SELECT DISTINCT install FROM fresh WHERE install <> '' ORDER BY install
    ON CONFLICT DO NOTHING RETURNING 1
  ),
  new_places AS (
    INSERT INTO level_devices
    SELECT DISTINCT install, level, step FROM fresh
     WHERE install <> '' AND level IS NOT NULL ORDER BY install, level, step
    ON CONFLICT DO NOTHING RETURNING level, step
  ),
  bump_totals AS (
    INSERT INTO totals
    SELECT $10::integer, count(*), (SELECT count(*) FROM new_devices),
           count(*) FILTER (WHERE install = '')
      FROM fresh HAVING count(*) > 0
    ON CONFLICT (shard) DO UPDATE SET
      events = totals.events + excluded.events,
      devices = totals.devices + excluded.devices,
      anonymous = totals.anonymous + excluded.anonymous
  ),
  bump_levels AS (
    INSERT INTO level_counts
    SELECT $10::integer, level,
           count(*) FILTER (WHERE step = 0 AND event),
           count(*) FILTER (WHERE step = 1 AND event),
           -- a device's first start of the level, or an event without a device (its own)
           count(*) FILTER (WHERE step = 0 AND (anonymous OR NOT event)),
           count(*) FILTER (WHERE step = 1 AND (anonymous OR NOT event))
      FROM (SELECT level, step, true AS event, install = '' AS anonymous
              FROM fresh WHERE level IS NOT NULL
            UNION ALL
            SELECT level, step, false, false FROM new_places) AS c
     GROUP BY level ORDER BY level
    ON CONFLICT (shard, level) DO UPDATE SET
      started = level_counts.started + excluded.started,
      achieved = level_counts.achieved + excluded.achieved,
      started_devices = level_counts.started_devices + excluded.started_devices,
      achieved_devices = level_counts.achieved_devices + excluded.achieved_devices
  )
  SELECT id FROM inserted
)sql";

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

/// The database's message on one line, without libpq's trailing newline.
std::string pgMessage(PGconn* c, const PGresult* r = nullptr) {
  std::string m = r ? PQresultErrorMessage(r) : "";
  if (m.empty()) m = PQerrorMessage(c);
  if (m.empty()) m = "unknown error";
  for (auto& ch : m)
    if (ch == '\n') ch = ' ';
  while (!m.empty() && m.back() == ' ') m.pop_back();
  return m;
}

/// `r` when it holds an answer; else null, with `error` set and `state` the SQLSTATE code (for
/// telling a deadlock from a fault).
PgResult pgChecked(PGconn* c, PgResult r, std::string& error, std::string* state) {
  ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return r;
  error = pgMessage(c, r.get());
  if (state) {
    const char* code = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    *state = code ? code : "";
  }
  return PgResult(nullptr, &PQclear);
}

/// One statement with text parameters, checked as pgChecked.
PgResult pgRun(PGconn* c, const char* sql, const std::vector<std::string>& params,
               std::string& error, std::string* state = nullptr) {
  std::vector<const char*> values;
  for (auto& p : params) values.push_back(p.c_str());
  // Without parameters, the simple protocol: it takes several statements at once.
  return pgChecked(c,
                   PgResult(values.empty() ? PQexec(c, sql)
                                           : PQexecParams(c, sql, int(values.size()), nullptr,
                                                          values.data(), nullptr, nullptr, 0),
                            &PQclear),
                   error, state);
}

/// The statement `name` prepared on `c`, run with text parameters, as pgRun.
PgResult pgRunPrepared(PGconn* c, const char* name, const std::vector<std::string>& params,
                       std::string& error, std::string* state = nullptr) {
  std::vector<const char*> values;
  for (auto& p : params) values.push_back(p.c_str());
  return pgChecked(
      c,
      PgResult(PQexecPrepared(c, name, int(values.size()), values.data(), nullptr, nullptr, 0),
               &PQclear),
      error, state);
}

/// A PostgreSQL array literal of `items`: every element quoted, so any text goes through.
template <typename Items, typename Text>
std::string pgArray(const Items& items, Text text) {
  std::string out = "{";
  for (auto& item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char ch : text(item)) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

/// A PostgreSQL array literal of numbers, `number(item)` for each of `items`; a missing one is
/// NULL.
template <typename Items, typename Number>
std::string pgNumbers(const Items& items, Number number) {
  std::string out = "{";
  for (auto& item : items) {
    if (out.size() > 1) out += ',';
    std::optional<int64_t> n = number(item);
    out += n ? std::to_string(*n) : "NULL";
  }
  return out + "}";
}

int64_t pgInt(const PGresult* r, int row, int column) {
  return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
}

/// Connects with the collector's own settings on top of the caller's: UTF-8 both ways.
PGconn* pgConnect(const std::string& conninfo) {
  const char* keys[] = {"dbname", "client_encoding", "application_name", nullptr};
  const char* values[] = {conninfo.c_str(), "UTF8", "swell-collector", nullptr};
  // expand_dbname: the first dbname is the whole connection string, read as such.
  return PQconnectdbParams(keys, values, 1);
}

/// Checks the database holds this collector's tables, or makes them in one that has none of
/// them; the reason when it cannot.
bool prepareSchema(PGconn* c, std::string& error) {
  std::string ignored;
  if (!pgRun(c, "BEGIN", {}, error)) return false;
  auto fail = [&] {
    pgRun(c, "ROLLBACK", {}, ignored);
    return false;
  };
  if (!pgRun(c, "SELECT pg_advisory_xact_lock($1)", {std::to_string(kSchemaLock)}, error))
    return fail();
  PgResult found =
      pgRun(c,
            "SELECT to_regclass('swell_collector') IS NOT NULL, "
            "to_regclass('events') IS NOT NULL OR to_regclass('totals') IS NOT NULL OR "
            "to_regclass('level_counts') IS NOT NULL OR "
            "to_regclass('level_devices') IS NOT NULL OR "
            "to_regclass('devices') IS NOT NULL",
            {}, error);
  if (!found) return fail();
  bool ours = PQgetvalue(found.get(), 0, 0)[0] == 't';
  bool others = PQgetvalue(found.get(), 0, 1)[0] == 't';
  if (ours) {
    PgResult version = pgRun(c, "SELECT max(version) FROM swell_collector", {}, error);
    if (!version) return fail();
    int64_t v = pgInt(version.get(), 0, 0);
    if (v != kPgSchemaVersion) {
      error = "database version " + std::to_string(v) + ", this collector reads " +
              std::to_string(kPgSchemaVersion);
      return fail();
    }
  } else if (others) {
    error = "not a swell-collector database (it holds tables of the same names)";
    return fail();
  } else if (!pgRun(c, kSchema, {}, error)) {
    return fail();
  }
  return bool(pgRun(c, "COMMIT", {}, error));
}

/// The PostgreSQL store. Batches are stored by one statement each (one round trip, its own
/// transaction) on a connection of a small pool, and when every connection is busy, the batches
/// that arrive meanwhile share the next free one's statement (group commit): the busier the
/// collector, the fewer statements and commits a batch costs. The unique key on the event id
/// decides which collector's copy of an event is the one stored (a second inserter waits for the
/// first's commit, then skips the row), and the counts are bumped in that statement for the rows
/// it actually inserted, so however many collectors receive a batch, it counts once. The counts
/// live in the database, not in memory: every collector's summary sees every collector's
/// events. Reads are MVCC snapshots: they never wait for a batch being stored.
///
/// Durability is the server's: with its default synchronous_commit a batch's commit is on the
/// disk before add() returns.
class PgEventStore final : public EventStore {
 public:
  PgEventStore(std::string conninfo, std::string where, PGconn* reader)
      : conninfo_(std::move(conninfo)), where_(std::move(where)), reader_(reader) {
    firstShard_ = int(std::random_device{}() % kShards);
  }

  ~PgEventStore() override {
    for (Slot& s : free_) PQfinish(s.conn);
    PQfinish(reader_);
  }

  StoreResult add(const std::vector<Event>& events, int64_t receivedMs) override {
    Pending me{&events, receivedMs, {}};
    std::unique_lock lock(queue_);
    waiting_.push_back(&me);
    // A batch whose statement has not begun leads one itself as soon as a connection is free,
    // taking along the batches that waited before it, in order.
    while (!me.done) {
      if (me.taken || writers_ >= kConnections) {
        stored_.wait(lock);
        continue;
      }
      std::vector<Pending*> group;
      size_t events = 0;
      while (!waiting_.empty() &&
             (group.empty() || (group.size() < kGroupBatches &&
                                events + waiting_.front()->events->size() <= kGroupEvents))) {
        events += waiting_.front()->events->size();
        waiting_.front()->taken = true;
        group.push_back(waiting_.front());
        waiting_.pop_front();
      }
      writers_++;
      lock.unlock();
      storeGroup(group);
      lock.lock();
      writers_--;
      for (Pending* p : group) p->done = true;
      stored_.notify_all();
    }
    return me.result;
  }

  bool summary(Summary& out, std::string& error) override {
    std::lock_guard lock(reading_);
    return summaryOn(out, error, true);
  }

  bool summaryOn(Summary& out, std::string& error, bool mayReconnect) {
    out = Summary{};
    // One statement, so totals and levels come from one snapshot.
    PgResult r = pgRun(reader_, R"sql(
      SELECT 0 AS kind, 0::bigint AS level, coalesce(sum(events), 0), coalesce(sum(devices), 0),
             coalesce(sum(anonymous), 0), 0 FROM totals
      UNION ALL
      SELECT 1, level, sum(started), sum(achieved), sum(started_devices), sum(achieved_devices)
        FROM level_counts GROUP BY level
      ORDER BY kind, level
    )sql",
                       {}, error);
    if (!r && mayReconnect && PQstatus(reader_) == CONNECTION_BAD) {
      PQreset(reader_);  // the server restarted, say: once
      return summaryOn(out, error, false);
    }
    if (!r) {
      error = where_ + ": " + error;
      return false;
    }
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      int64_t v[5];
      for (int i = 0; i < 5; ++i) v[i] = pgInt(r.get(), row, i + 1);
      if (row == 0) {
        out.events = v[1];
        out.devices = v[2];
        out.anonymousEvents = v[3];
      } else {
        out.levels.push_back({v[0], v[1], v[2], v[3], v[4]});
      }
    }
    return true;
  }

  bool recount(Summary& out, std::string& error) override {
    out = Summary{};
    Slot slot = take();
    if (!slot.conn) {
      error = where_ + ": " + slot.error;
      return false;
    }
    bool ok = recountOn(slot.conn, out, error);
    give(slot);
    if (!ok) {
      out = Summary{};
      error = where_ + ": " + error;
    }
    return ok;
  }

  nlohmann::json state() override {
    size_t waiting = 0;
    {
      std::lock_guard queue(queue_);
      waiting = waiting_.size();
    }
    std::lock_guard lock(figures_);
    return {{"backend", "postgresql"},
            {"database", where_},
            {"schemaVersion", kPgSchemaVersion},
            {"connections", kConnections},
            {"groupBatches", kGroupBatches},
            {"groupEvents", kGroupEvents},
            {"waiting", waiting},
            {"statements", statements_},
            {"largestGroup", largestGroup_},
            {"connectionsOpen", open_},
            {"countShards", kShards},
            {"batches", batches_},
            {"accepted", accepted_},
            {"duplicates", duplicates_},
            {"retries", retries_},
            {"failures", failures_}};
  }

 private:
  /// A batch waiting for its statement, and what storing it did.
  struct Pending {
    const std::vector<Event>* events;
    int64_t receivedMs;
    StoreResult result;
    bool taken = false;  ///< a statement for it has begun
    bool done = false;
  };

  /// An event of a group, and the batch (its index in the group) whose copy it is.
  struct Row {
    const Event* event;
    uint32_t batch;
  };

  /// A pool connection, the count row its statements bump, and whether its session holds the
  /// batch statement prepared (parsed and planned once, not on every batch).
  struct Slot {
    PGconn* conn = nullptr;
    int shard = 0;
    bool prepared = false;
    std::string error;
  };

  Slot take() {
    std::unique_lock lock(figures_);
    for (;;) {
      if (!free_.empty()) {
        Slot s = free_.back();
        free_.pop_back();
        return s;
      }
      if (open_ < kConnections) break;
      returned_.wait(lock);
    }
    int shard = int((size_t(firstShard_) + open_) % kShards);
    open_++;
    lock.unlock();
    // Connecting takes a round trip or more: not under the lock.
    PGconn* c = pgConnect(conninfo_);
    if (PQstatus(c) == CONNECTION_OK) return Slot{c, shard, false, {}};
    Slot failed{nullptr, 0, false, pgMessage(c)};
    PQfinish(c);
    lock.lock();
    open_--;
    returned_.notify_one();
    return failed;
  }

  void give(Slot& s) {
    std::lock_guard lock(figures_);
    if (PQstatus(s.conn) == CONNECTION_OK) {
      free_.push_back(s);
    } else {
      PQfinish(s.conn);
      open_--;
    }
    returned_.notify_one();
  }

  /// Stores the batches of `group` in one statement, setting each one's result. Each id's
  /// first copy in the group is the one offered (the earliest batch's, as if they had come one
  /// after another), and a batch accepts the ids of its own that the database took. When the
  /// statement fails for a reason of the data (a trigger, say), the batches are tried again
  /// one by one, so one bad batch does not fail the others: each is all or nothing.
  void storeGroup(const std::vector<Pending*>& group) {
    std::vector<Row> rows;
    for (uint32_t b = 0; b < group.size(); ++b)
      for (const Event& e : *group[b]->events) rows.push_back({&e, b});
    // In id order: every statement takes the ids' locks in the same order, so two collectors
    // storing overlapping batches cannot deadlock on them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.event->id < b.event->id; });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const Row& a, const Row& b) { return a.event->id == b.event->id; }),
               rows.end());

    std::string error;
    bool dataFault = false;
    int attempts = 0;
    std::vector<std::string> fresh;
    Slot slot = take();
    bool stored = slot.conn && storeRows(slot, rows, group, fresh, error, dataFault, attempts);
    if (slot.conn) give(slot);
    if (!slot.conn) error = slot.error;
    {
      std::lock_guard lock(figures_);
      statements_++;
      retries_ += std::max(0, attempts - 1);
      largestGroup_ = std::max<int64_t>(largestGroup_, int64_t(group.size()));
    }
    if (!stored && dataFault && group.size() > 1) {
      for (Pending* p : group) storeGroup({p});
      return;
    }

    std::vector<int64_t> accepted(group.size(), 0);
    if (stored) {
      std::sort(fresh.begin(), fresh.end());
      for (const Row& r : rows)
        if (std::binary_search(fresh.begin(), fresh.end(), r.event->id)) accepted[r.batch]++;
    }
    std::lock_guard lock(figures_);
    for (size_t b = 0; b < group.size(); ++b) {
      StoreResult& r = group[b]->result;
      if (!stored) {
        r = StoreResult{0, 0, where_ + ": " + error};
        failures_++;
        continue;
      }
      r.accepted = accepted[b];
      r.duplicates = int64_t(group[b]->events->size()) - accepted[b];
      batches_++;
      accepted_ += r.accepted;
      duplicates_ += r.duplicates;
    }
  }

  /// Runs the statement over `rows` on `slot`, again when the database ended it for a deadlock
  /// or a conflict or the connection was lost; the ids that were new in `fresh`. False with
  /// `error`, and `dataFault` when trying again could not help.
  bool storeRows(Slot& slot, const std::vector<Row>& rows, const std::vector<Pending*>& group,
                 std::vector<std::string>& fresh, std::string& error, bool& dataFault,
                 int& attempts) {
    std::vector<std::optional<LevelStep>> places;
    places.reserve(rows.size());
    for (const Row& r : rows) places.push_back(levelStepOf(*r.event));
    std::vector<std::string> params = {
        pgArray(rows, [](auto& r) { return r.event->id; }),
        pgArray(rows, [](auto& r) { return r.event->sdk; }),
        pgArray(rows, [](auto& r) { return r.event->name; }),
        pgArray(rows, [](auto& r) { return r.event->params; }),
        pgNumbers(rows, [](auto& r) { return std::optional<int64_t>(r.event->time); }),
        pgNumbers(rows,
                  [&](auto& r) { return std::optional<int64_t>(group[r.batch]->receivedMs); }),
        pgArray(rows, [](auto& r) { return r.event->install; }),
        pgNumbers(places,
                  [](auto& p) { return p ? std::optional<int64_t>(p->level) : std::nullopt; }),
        pgNumbers(places,
                  [](auto& p) {
                    return p ? std::optional<int64_t>(p->step == FunnelStep::Started ? 0 : 1)
                             : std::nullopt;
                  }),
        std::to_string(slot.shard)};
    std::string state;
    for (attempts = 1; attempts <= kAttempts; ++attempts) {
      if (runStore(slot, params, fresh, error, state)) return true;
      if (PQstatus(slot.conn) == CONNECTION_BAD) {
        // The statement may or may not have committed; trying again is safe, as the ids
        // already stored are skipped and not counted again.
        PQreset(slot.conn);
        slot.prepared = false;  // a new session
        if (PQstatus(slot.conn) == CONNECTION_BAD) return false;
      } else if (state != "40001" && state != "40P01") {
        // 40001 (serialization failure) and 40P01 (deadlock) end a statement that can
        // simply be run again; anything else is the data's, and would fail again.
        dataFault = true;
        return false;
      }
    }
    attempts = kAttempts;
    return false;
  }

  /// One run of the statement, prepared on the connection first when it is not yet.
  static bool runStore(Slot& slot, const std::vector<std::string>& params,
                       std::vector<std::string>& fresh, std::string& error, std::string& state) {
    if (!slot.prepared) {
      PgResult made(PQprepare(slot.conn, "store_batch", kStoreBatch, 0, nullptr), &PQclear);
      if (!pgChecked(slot.conn, std::move(made), error, &state)) return false;
      slot.prepared = true;
    }
    PgResult r = pgRunPrepared(slot.conn, "store_batch", params, error, &state);
    if (!r) return false;
    fresh.clear();
    for (int row = 0; row < PQntuples(r.get()); ++row) fresh.push_back(PQgetvalue(r.get(), row, 0));
    return true;
  }

  /// Counts by scanning, in SQL of its own rather than through store(), so it checks that;
  /// the level rule is levelStepOf's: an integer "fb_level" that fits in 64 bits.
  static bool recountOn(PGconn* c, Summary& out, std::string& error) {
    if (!pgRun(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, error)) return false;
    PgResult totals = pgRun(c,
                            "SELECT count(*), count(DISTINCT nullif(install, '')), "
                            "count(*) FILTER (WHERE install = '') FROM events",
                            {}, error);
    PgResult levels = !totals ? PgResult(nullptr, &PQclear)
                              : pgRun(c, R"sql(
      WITH placed AS (
        SELECT name, install, CASE
                 WHEN jsonb_typeof(params::jsonb -> 'fb_level') = 'number'
                  AND params::jsonb ->> 'fb_level' ~ '^-?[0-9]+$'
                  AND (params::jsonb ->> 'fb_level')::numeric
                      BETWEEN -9223372036854775808 AND 9223372036854775807
                 THEN (params::jsonb ->> 'fb_level')::bigint END AS level
          FROM events
         WHERE sdk = 'social' AND name IN ('level_started', 'fb_mobile_level_achieved'))
      SELECT level,
             count(*) FILTER (WHERE name = 'level_started'),
             count(*) FILTER (WHERE name = 'fb_mobile_level_achieved'),
             count(DISTINCT nullif(install, '')) FILTER (WHERE name = 'level_started')
               + count(*) FILTER (WHERE name = 'level_started' AND install = ''),
             count(DISTINCT nullif(install, '')) FILTER (WHERE name = 'fb_mobile_level_achieved')
               + count(*) FILTER (WHERE name = 'fb_mobile_level_achieved' AND install = '')
        FROM placed WHERE level IS NOT NULL GROUP BY level ORDER BY level
    )sql",
                                      {}, error);
    std::string ignored;
    pgRun(c, "COMMIT", {}, ignored);
    if (!totals || !levels) return false;
    out.events = pgInt(totals.get(), 0, 0);
    out.devices = pgInt(totals.get(), 0, 1);
    out.anonymousEvents = pgInt(totals.get(), 0, 2);
    for (int row = 0; row < PQntuples(levels.get()); ++row) {
      LevelCount l;
      int64_t* fields[] = {&l.level, &l.started, &l.achieved, &l.startedDevices,
                           &l.achievedDevices};
      for (int i = 0; i < 5; ++i) *fields[i] = pgInt(levels.get(), row, i);
      out.levels.push_back(l);
    }
    return true;
  }

  const std::string conninfo_;  // holds the password when the caller gave one: never shown
  const std::string where_;     // what is shown instead
  std::mutex reading_;          // the reader connection
  PGconn* reader_;
  std::mutex queue_;  // waiting_ and writers_
  std::condition_variable stored_;
  std::deque<Pending*> waiting_;  ///< batches whose statement has not begun, in arrival order
  size_t writers_ = 0;            ///< statements being run, at most one a connection
  std::mutex figures_;            // the pool and the run's figures
  std::condition_variable returned_;
  std::vector<Slot> free_;
  size_t open_ = 0;
  int firstShard_ = 0;
  int64_t statements_ = 0, largestGroup_ = 0, batches_ = 0, accepted_ = 0, duplicates_ = 0,
          retries_ = 0, failures_ = 0;
};

}  // namespace

bool isPostgresUri(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::string describePostgres(const std::string& conninfo) {
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &why);
  // libpq's complaint may quote a piece of the string, the password's among them: not shown.
  PQfreemem(why);
  if (!options) return "postgresql (unreadable connection string)";
  std::string host, port, db;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    std::string key = o->keyword;
    if (key == "host" || (key == "hostaddr" && host.empty())) host = o->val;
    if (key == "port") port = o->val;
    if (key == "dbname") db = o->val;
  }
  PQconninfoFree(options);
  return "postgresql://" + host + (port.empty() ? "" : ":" + port) + "/" + db;
}

std::unique_ptr<EventStore> openPostgresStore(const std::string& conninfo, std::string& error) {
  std::string where = describePostgres(conninfo);
  if (where == "postgresql (unreadable connection string)") {
    error = where + ": expected postgresql://[USER@]HOST[:PORT]/DB[?OPTIONS]";
    return nullptr;
  }
  PGconn* reader = pgConnect(conninfo);
  std::string why;
  if (PQstatus(reader) != CONNECTION_OK)
    why = pgMessage(reader);
  else
    prepareSchema(reader, why);
  if (!why.empty()) {
    PQfinish(reader);
    error = where + ": " + why;
    return nullptr;
  }
  return std::make_unique<PgEventStore>(conninfo, where, reader);
}

}  // namespace swell::collector
