// The PostgreSQL store when every connection of its pool is busy: the batches that arrive
// meanwhile share one statement, yet each is answered as if it had been stored alone, and one
// bad batch among them fails alone.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "event_store.h"
#include "support/pg_server.h"
#include "support/test_collector.h"

namespace swell::collector {
namespace pgtest {
namespace {

Event started(int n, const std::string& install = "") {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n);
  return {id,
          "social",
          n % 2 ? "level_started" : "fb_mobile_level_achieved",
          R"({"fb_level":)" + std::to_string(n % 3) + "}",
          1000 + n,
          install};
}

/// A store on a fresh database of the tests' server, and a connection of the test's own to it.
struct BusyPool {
  std::string uri;
  std::unique_ptr<EventStore> store;
  PGconn* blocker = nullptr;
  int connections = 0;

  ~BusyPool() { PQfinish(blocker); }

  bool exec(const char* sql) {
    PGresult* r = PQexec(blocker, sql);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(blocker);
    PQclear(r);
    return ok;
  }

  int64_t figure(const char* name) { return store->state()[name].get<int64_t>(); }

  /// Stores `queued`, in order, while every connection of the pool is held up by a transaction
  /// of the test's that holds an id each of their batches also has: so they wait, all of them,
  /// and go when the first connection comes free. Their results, in order.
  std::vector<StoreResult> storeWhileBusy(const std::vector<std::vector<Event>>& queued,
                                          int& next) {
    // An uncommitted insert of the id holds its key: every batch with it waits on the lock.
    Event held = started(next++);
    std::string insert = "BEGIN; INSERT INTO events VALUES ('" + held.id +
                         "', 'social', 'level_started', '{}', 1, 1, '')";
    if (!exec(insert.c_str())) return {};
    std::vector<std::thread> holders, waiters;
    for (int c = 0; c < connections; ++c)
      holders.emplace_back([&, e = started(next++)] { store->add({held, e}, 1); });
    bool blocked = test::eventually([&] {
      // Inside a transaction the activity is read once, unless told to read it again.
      PGresult* r = PQexec(blocker,
                           "SELECT pg_stat_clear_snapshot(); SELECT count(*) FROM "
                           "pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
                           "current_database()");
      int n = std::atoi(PQgetvalue(r, 0, 0));
      PQclear(r);
      return n == connections;
    });
    EXPECT_TRUE(blocked);
    std::vector<StoreResult> results(queued.size());
    for (size_t i = 0; i < queued.size(); ++i) {
      // One at a time, so they queue in this order.
      waiters.emplace_back([&, i] { results[i] = store->add(queued[i], 2); });
      EXPECT_TRUE(test::eventually([&] { return figure("waiting") == int64_t(i) + 1; }));
    }
    exec("ROLLBACK");
    for (auto& t : holders) t.join();
    for (auto& t : waiters) t.join();
    return results;
  }
};

TEST(PgEventStore, BatchesWaitingForABusyPoolShareAStatementAndAreEachAnsweredAsAlone) {
  BusyPool p;
  std::string why;
  if (!test::freshPgDatabase(p.uri, why)) GTEST_SKIP() << why;
  std::string error;
  p.store = EventStore::open(p.uri, error);
  ASSERT_TRUE(p.store) << error;
  p.connections = p.store->state()["connections"].get<int>();
  p.blocker = PQconnectdb(p.uri.c_str());
  ASSERT_EQ(PQstatus(p.blocker), CONNECTION_OK) << PQerrorMessage(p.blocker);
  ASSERT_TRUE(p.store->add({started(1, "d1")}, 1).ok());
  int next = 100;

  // An id in two waiting batches is the earlier one's; an id stored before is nobody's; a
  // repeat inside a batch counts once.
  auto results = p.storeWhileBusy({{started(10, "d1"), started(11, "d2"), started(12)},
                                   {started(12), started(13, "d2"), started(13, "d2")},
                                   {started(1, "d1"), started(14, "d3")}},
                                  next);
  ASSERT_EQ(results.size(), 3u);
  struct Expected {
    int64_t accepted, duplicates;
  };
  const Expected expected[] = {{3, 0}, {1, 2}, {1, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(results[i].ok()) << results[i].error;
    EXPECT_EQ(results[i].accepted, expected[i].accepted) << "batch " << i;
    EXPECT_EQ(results[i].duplicates, expected[i].duplicates) << "batch " << i;
  }
  EXPECT_EQ(p.figure("largestGroup"), 3);

  // A batch the database refuses fails alone; the ones beside it are stored.
  ASSERT_TRUE(p.exec(R"sql(
    CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN
      IF NEW.name = 'refused' THEN RAISE EXCEPTION 'refused by the test'; END IF;
      RETURN NEW; END $$;
    CREATE TRIGGER refuse BEFORE INSERT ON events FOR EACH ROW EXECUTE FUNCTION refuse();
  )sql"));
  Event refused = started(20);
  refused.name = "refused";
  results = p.storeWhileBusy(
      {{started(21, "d4")}, {started(22), refused}, {started(23, "d4"), started(22)}}, next);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].accepted, 1);
  EXPECT_NE(results[1].error.find("refused by the test"), std::string::npos) << results[1].error;
  EXPECT_EQ(results[1].accepted, 0);
  EXPECT_TRUE(results[2].ok()) << results[2].error;
  EXPECT_EQ(results[2].accepted, 2);  // event 22 was not stored with the refused batch

  Summary kept, counted;
  ASSERT_TRUE(p.store->summary(kept, error)) << error;
  ASSERT_TRUE(p.store->recount(counted, error)) << error;
  EXPECT_EQ(kept, counted);
  // Event 1, the eight holders' own events and the one held id each round, and the batches'.
  EXPECT_EQ(kept.events, 1 + 2 * (p.connections + 1) + 5 + 3);
  EXPECT_EQ(kept.devices, 4);
}

}  // namespace
}  // namespace pgtest
}  // namespace swell::collector
