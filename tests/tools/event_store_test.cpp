// The collector's database: repeats count once, a batch is all or nothing, the data stays, a
// file that is not its own is refused untouched, the counts kept as events arrive match a full
// recount, and a file from before the counts were kept is upgraded. What applies to every
// backend runs on SQLite and on PostgreSQL alike; on PostgreSQL also two collectors on one
// database.
#include "event_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/pg_server.h"
#include "support/test_engine.h"

namespace swell::collector {
namespace {

namespace fs = std::filesystem;

/// An id from a small number, so tests can name events by number.
std::string eventId(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

Event levelEvent(int n, const std::string& name, const std::string& level,
                 const std::string& install = "") {
  return {eventId(n), "social", name, R"({"fb_level":)" + level + "}", 1000 + n, install};
}

/// A device's install id from a small number.
std::string device(int n) {
  return eventId(0xd000 + n);
}

std::unique_ptr<EventStore> openStore(const fs::path& file) {
  std::string error;
  auto store = EventStore::open(file, error);
  EXPECT_TRUE(store) << error;
  return store;
}

Summary summaryOf(EventStore& store) {
  Summary s;
  std::string error;
  EXPECT_TRUE(store.summary(s, error)) << error;
  return s;
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Summary recountOf(EventStore& store) {
  Summary s;
  std::string error;
  EXPECT_TRUE(store.recount(s, error)) << error;
  return s;
}

void execSql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

/// A database as the collector wrote it before install ids and kept counts (schema 1), holding
/// `n` events: starts of levels 1 to 3 in turn, every third one also achieved, and a few
/// events that count nowhere.
void makeVersion1(const fs::path& file, int n) {
  std::string sql =
      "PRAGMA journal_mode = WAL; BEGIN; CREATE TABLE events (id TEXT PRIMARY KEY NOT NULL, "
      "sdk TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, time INTEGER NOT NULL, "
      "received INTEGER NOT NULL) WITHOUT ROWID;";
  for (int i = 1; i <= n; ++i) {
    std::string name = i % 7 == 0   ? "fb_mobile_activate_app"
                       : i % 3 == 0 ? "fb_mobile_level_achieved"
                                    : "level_started";
    sql += "INSERT INTO events VALUES ('" + eventId(i) + "', 'social', '" + name +
           "', '{\"fb_level\":" + std::to_string(i % 3 + 1) + "}', " + std::to_string(i) + ", 1);";
  }
  sql += "PRAGMA application_id = 1400324975; PRAGMA user_version = 1; COMMIT;";
  execSql(file, sql.c_str());
}

/// A test run on each backend: `where` is the SQLite file or the PostgreSQL database, the same
/// for every open() of the test, so reopening finds what was stored.
class EventStoreBackend : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      where_ = (dir_.path / "c.db").string();
    } else {
      std::string why;
      if (!test::freshPgDatabase(where_, why)) GTEST_SKIP() << why;
    }
  }
  std::unique_ptr<EventStore> open() { return openStore(where_); }
  /// Makes the database refuse any event named "refused", as a fault inside a batch would.
  void refuseEventsNamedRefused() {
    if (GetParam() == "sqlite") {
      execSql(where_,
              "CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.name = 'refused' "
              "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
      return;
    }
    std::string error;
    ASSERT_TRUE(test::pgExec(where_, R"sql(
      CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN
        IF NEW.name = 'refused' THEN RAISE EXCEPTION 'refused by the test'; END IF;
        RETURN NEW; END $$;
      CREATE TRIGGER refuse BEFORE INSERT ON events FOR EACH ROW EXECUTE FUNCTION refuse();
    )sql",
                             error))
        << error;
  }

  test::TempDir dir_;
  std::string where_;
};

INSTANTIATE_TEST_SUITE_P(Backends, EventStoreBackend, ::testing::Values("sqlite", "postgresql"),
                         [](auto& info) { return info.param; });

TEST_P(EventStoreBackend, KeepsTheFirstCopyOfAnIdAcrossBatchesAndWithinOne) {
  auto store = open();
  StoreResult first =
      store->add({levelEvent(1, "level_started", "1"), levelEvent(2, "level_started", "2"),
                  levelEvent(1, "fb_mobile_level_achieved", "1")},
                 5);
  EXPECT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.accepted, 2);
  EXPECT_EQ(first.duplicates, 1);
  StoreResult again = store->add(
      {levelEvent(2, "level_started", "2"), levelEvent(3, "fb_mobile_level_achieved", "1")}, 6);
  EXPECT_EQ(again.accepted, 1);
  EXPECT_EQ(again.duplicates, 1);

  Summary s = summaryOf(*store);
  EXPECT_EQ(s.events, 3);
  // Event 1's second copy claimed an achievement; only the first copy (a start) counts.
  ASSERT_EQ(s.levels.size(), 2u);
  EXPECT_EQ(s.levels[0].level, 1);
  EXPECT_EQ(s.levels[0].started, 1);
  EXPECT_EQ(s.levels[0].achieved, 1);
  EXPECT_EQ(s.levels[1].level, 2);
  EXPECT_EQ(s.levels[1].started, 1);
  EXPECT_EQ(s.levels[1].achieved, 0);
}

TEST_P(EventStoreBackend, CountsOnlyTheSocialSdksIntegerLevelsInLevelOrder) {
  auto store = open();
  ASSERT_TRUE(store
                  ->add({levelEvent(1, "level_started", "10"),
                         levelEvent(2, "fb_mobile_level_achieved", "2"),
                         levelEvent(3, "level_started", "-1"),
                         levelEvent(4, "level_started", "\"3\""),
                         levelEvent(5, "level_started", "4.5"),
                         levelEvent(6, "fb_mobile_activate_app", "1"),
                         {eventId(7), "social", "level_started", "{}", 1},
                         {eventId(8), "progression", "level_started", R"({"fb_level":1})", 1},
                         {eventId(9), "progression", "progression",
                          R"({"level":"Level","score":1,"status":1})", 1},
                         levelEvent(10, "level_started", "18446744073709551615")},
                        1)
                  .ok());
  Summary s = summaryOf(*store);
  EXPECT_EQ(s, recountOf(*store));  // the scan applies the same rule
  EXPECT_EQ(s.events, 10);
  ASSERT_EQ(s.levels.size(), 3u);
  EXPECT_EQ(s.levels[0].level, -1);
  EXPECT_EQ(s.levels[0].started, 1);
  EXPECT_EQ(s.levels[1].level, 2);
  EXPECT_EQ(s.levels[1].started, 0);
  EXPECT_EQ(s.levels[1].achieved, 1);
  EXPECT_EQ(s.levels[2].level, 10);
  EXPECT_EQ(s.levels[2].achieved, 0);
}

TEST_P(EventStoreBackend, AFailingBatchStoresNothingOfIt) {
  open();
  // A trigger makes the database itself refuse the third event, after two went in.
  refuseEventsNamedRefused();
  auto store = open();
  StoreResult r = store->add({levelEvent(1, "level_started", "1"),
                              levelEvent(2, "level_started", "1"), levelEvent(3, "refused", "1")},
                             1);
  if (GetParam() == "sqlite") {
    EXPECT_EQ(r.error, where_ + ": refused by the test");
  } else {
    EXPECT_EQ(r.error.rfind(store->state()["database"].get<std::string>() + ": ", 0), 0u);
    EXPECT_NE(r.error.find("refused by the test"), std::string::npos) << r.error;
  }
  EXPECT_EQ(r.accepted, 0);
  EXPECT_EQ(summaryOf(*store).events, 0);
  // And the store goes on working afterwards.
  EXPECT_EQ(store->add({levelEvent(1, "level_started", "1")}, 1).accepted, 1);
}

TEST_P(EventStoreBackend, DataSurvivesReopening) {
  open()->add({levelEvent(1, "level_started", "1")}, 1);
  auto store = open();
  EXPECT_EQ(summaryOf(*store).events, 1);
  EXPECT_EQ(store->add({levelEvent(1, "level_started", "1")}, 2).duplicates, 1);
}

TEST(EventStore, RefusesAFileThatIsNotItsOwnAndLeavesItAlone) {
  test::TempDir dir;
  fs::path garbage = dir.path / "garbage.db";
  std::ofstream(garbage) << std::string(4096, 'x');
  fs::path other = dir.path / "other.db";
  execSql(other, "CREATE TABLE outbox (id TEXT)");
  fs::path damaged = dir.path / "damaged.db";
  openStore(damaged)->add({levelEvent(1, "level_started", "1")}, 1);
  {
    // A valid header over pages of noise: the file opens, and only a check finds the damage.
    std::string bytes = bytesOf(damaged);
    ASSERT_GT(bytes.size(), 4096u);
    for (size_t i = 4096 + 8; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  fs::create_directory(dir.path / "folder");

  struct Case {
    fs::path file;
    std::string error;
  };
  // A file from before the counts were kept, damaged: refused before the upgrade writes a byte.
  fs::path damagedOld = dir.path / "damaged_old.db";
  makeVersion1(damagedOld, 200);
  {
    std::string bytes = bytesOf(damagedOld);
    ASSERT_GT(bytes.size(), 4096u);
    for (size_t i = 4096 + 8; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::ofstream(damagedOld, std::ios::binary) << bytes;
  }

  const Case cases[] = {
      {garbage, garbage.string() + ": file is not a database"},
      {damagedOld, damagedOld.string() + ": "},
      {other, other.string() + ": not a swell-collector database"},
      {damaged, damaged.string() + ": "},
      {dir.path / "folder", (dir.path / "folder").string() + ": not a regular file"},
      {dir.path / "missing" / "c.db", (dir.path / "missing" / "c.db").string() + ": "},
  };
  for (auto& c : cases) {
    std::string before = bytesOf(c.file), error;
    EXPECT_FALSE(EventStore::open(c.file, error)) << c.file;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(bytesOf(c.file), before) << c.file;
  }
}

TEST_P(EventStoreBackend, KeptCountsEqualAFullRecountAfterMixedBatchesWithDuplicates) {
  auto store = open();
  // Device 1 starts level 1 twice (a retry) and achieves it; a repeat of its batch (the
  // uploader's retry) and an id repeated inside a batch add nothing; device 2 plays level 1
  // and 2; a game without install ids sends two starts of level 2, each its own device.
  std::vector<Event> one = {levelEvent(1, "level_started", "1", device(1)),
                            levelEvent(2, "level_started", "1", device(1)),
                            levelEvent(3, "fb_mobile_level_achieved", "1", device(1)),
                            {eventId(4), "social", "fb_mobile_activate_app", "{}", 1, device(1)}};
  EXPECT_EQ(store->add(one, 1).accepted, 4);
  EXPECT_EQ(store->add(one, 2).duplicates, 4);
  StoreResult two = store->add({levelEvent(5, "level_started", "1", device(2)),
                                levelEvent(6, "level_started", "2", device(2)),
                                levelEvent(6, "level_started", "2", device(2)),
                                levelEvent(7, "fb_mobile_level_achieved", "2", device(2))},
                               3);
  EXPECT_EQ(two.accepted, 3);
  EXPECT_EQ(two.duplicates, 1);
  store.reset();
  store = open();  // the counts come back from the database
  EXPECT_EQ(store
                ->add({levelEvent(8, "level_started", "2"), levelEvent(9, "level_started", "2"),
                       levelEvent(5, "level_started", "1")},
                      4)
                .accepted,
            2);

  Summary s = summaryOf(*store);
  EXPECT_EQ(s, recountOf(*store));
  EXPECT_EQ(s.events, 9);
  EXPECT_EQ(s.devices, 2);
  EXPECT_EQ(s.anonymousEvents, 2);
  EXPECT_EQ(s.levels, (std::vector<LevelCount>{{1, 3, 1, 2, 1}, {2, 3, 1, 3, 1}}));
  EXPECT_EQ(summaryJson(s),
            R"({"anonymousEvents":2,"devices":2,"events":9,"levels":[)"
            R"({"achieved":1,"achievedDevices":1,"level":1,"started":3,"startedDevices":2},)"
            R"({"achieved":1,"achievedDevices":1,"level":2,"started":3,"startedDevices":3}]})");

  // Four threads at once, each device posting its batch twice, over the same levels: the
  // counts stay exact under contention, and reading them meanwhile is safe.
  std::vector<std::thread> posting;
  for (int t = 0; t < 4; ++t)
    posting.emplace_back([&, t] {
      for (int b = 0; b < 50; ++b) {
        std::vector<Event> batch;
        for (int i = 0; i < 20; ++i)
          batch.push_back(levelEvent(100000 * (t + 1) + b * 20 + i,
                                     i % 2 ? "fb_mobile_level_achieved" : "level_started",
                                     std::to_string(i % 5), device(100 + b % 7)));
        store->add(batch, 5);
        store->add(batch, 6);
      }
    });
  for (int i = 0; i < 200; ++i) summaryOf(*store);
  for (auto& t : posting) t.join();
  s = summaryOf(*store);
  EXPECT_EQ(s.events, 9 + 4 * 50 * 20);
  EXPECT_EQ(s, recountOf(*store));
}

TEST(EventStore, ADatabaseFromBeforeTheCountsIsUpgradedByCountingOnce) {
  test::TempDir dir;
  fs::path file = dir.path / "old.db";
  makeVersion1(file, 300);
  auto store = openStore(file);
  EXPECT_EQ(store->state()["upgraded"], true);
  Summary s = summaryOf(*store);
  EXPECT_EQ(s, recountOf(*store));
  EXPECT_EQ(s.events, 300);
  EXPECT_EQ(s.devices, 0);
  EXPECT_EQ(s.anonymousEvents, 300);  // no old event said which device it came from
  ASSERT_EQ(s.levels.size(), 3u);
  int64_t starts = 0;
  for (auto& l : s.levels) {
    starts += l.started;
    EXPECT_EQ(l.startedDevices, l.started);
    EXPECT_EQ(l.achievedDevices, l.achieved);
  }
  EXPECT_EQ(starts, 300 - 42 - (100 - 14));  // neither activations nor achievements

  // Its old ids still count once, and new events count on from the upgraded figures.
  EXPECT_EQ(store
                ->add({levelEvent(1, "level_started", "1", device(1)),
                       levelEvent(301, "level_started", "1", device(1))},
                      1)
                .accepted,
            1);
  store.reset();
  store = openStore(file);
  EXPECT_EQ(store->state()["upgraded"], false);  // once
  EXPECT_EQ(summaryOf(*store), recountOf(*store));
  EXPECT_EQ(summaryOf(*store).devices, 1);
}

TEST(EventStorePostgres, TwoCollectorsOnOneDatabaseReceivingTheSameBatchesKeepEachIdOnce) {
  std::string uri, why;
  if (!test::freshPgDatabase(uri, why)) GTEST_SKIP() << why;
  std::unique_ptr<EventStore> collectors[] = {openStore(uri), openStore(uri)};
  ASSERT_TRUE(collectors[0] && collectors[1]);
  // Each of 40 devices' 5 batches reaches both collectors, from four uploaders each (retries
  // the load balancer sent elsewhere), all at once: the same events race into one table. Half
  // the uploaders send a batch's first 20 events, half its last 20 (a retry with new events
  // added), so a batch is partly new to the collector that stores it.
  std::atomic<int64_t> accepted = 0, duplicates = 0, failures = 0;
  std::vector<std::thread> uploaders;
  for (int t = 0; t < 8; ++t)
    uploaders.emplace_back([&, t] {
      for (int d = 0; d < 40; ++d)
        for (int b = 0; b < 5; ++b) {
          std::vector<Event> batch;
          for (int i = 0; i < 20; ++i) {
            int n = (d * 5 + b) * 30 + (t % 2) * 10 + i;
            batch.push_back(levelEvent(n, n % 3 ? "level_started" : "fb_mobile_level_achieved",
                                       std::to_string(n % 4), d % 10 ? device(d) : ""));
          }
          StoreResult r = collectors[(t / 2 + d + b) % 2]->add(batch, 1);
          if (!r.ok()) ADD_FAILURE() << r.error;
          (r.ok() ? accepted : failures) += r.ok() ? r.accepted : 1;
          duplicates += r.duplicates;
        }
    });
  for (auto& u : uploaders) u.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(accepted, 40 * 5 * 30);
  EXPECT_EQ(duplicates, 8 * 40 * 5 * 20 - 40 * 5 * 30);
  Summary s = summaryOf(*collectors[0]);
  EXPECT_EQ(s.events, 40 * 5 * 30);
  EXPECT_EQ(s.devices, 36);
  EXPECT_EQ(s.anonymousEvents, 4 * 5 * 30);
  EXPECT_EQ(s, summaryOf(*collectors[1]));  // each sees the other's events
  EXPECT_EQ(s, recountOf(*collectors[1]));
}

TEST(EventStorePostgres, NeverShowsThePasswordAndRefusesADatabaseNotItsOwn) {
  // A server that is not there: the error says where, not with what password.
  std::string error;
  EXPECT_FALSE(EventStore::open("postgresql://swell:s3cret@/nowhere?host=/nonexistent", error));
  EXPECT_EQ(error.rfind("postgresql:///nonexistent/nowhere: ", 0), 0u) << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  EXPECT_FALSE(EventStore::open("postgresql://swell:s3cret@host:notaport/db", error));
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;

  std::string uri, why;
  if (!test::freshPgDatabase(uri, why)) GTEST_SKIP() << why;
  // The test server trusts its socket, so the password is taken and ignored.
  std::string withPassword = uri;
  withPassword.insert(withPassword.find('@'), ":s3cret");
  auto store = openStore(withPassword);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->state().dump().find("s3cret"), std::string::npos) << store->state().dump();
  EXPECT_EQ(store->state()["backend"], "postgresql");

  // Another program's table of the same name is refused, and left as it was.
  std::string other;
  ASSERT_TRUE(test::freshPgDatabase(other, why)) << why;
  ASSERT_TRUE(
      test::pgExec(other, "CREATE TABLE events (x int); INSERT INTO events VALUES (7)", why))
      << why;
  EXPECT_FALSE(EventStore::open(other, error));
  EXPECT_NE(error.find(": not a swell-collector database"), std::string::npos) << error;
  EXPECT_TRUE(test::pgExec(other, "SELECT 1 / (count(*) = 1 AND min(x) = 7)::int FROM events", why))
      << why;
  EXPECT_TRUE(test::pgExec(other, "SELECT 1 / (to_regclass('totals') IS NULL)::int", why)) << why;
}

}  // namespace
}  // namespace swell::collector
