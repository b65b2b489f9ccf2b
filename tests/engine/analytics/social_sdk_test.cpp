// The two SDKs through the engine: when the social SDK's init answers, what every event leaves
// in the outbox and in the dump's "analytics" list, and the hide callback.
#include "engine/analytics/social_sdk.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "engine/analytics/analytics_hub.h"
#include "engine/reflection/snapshot.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Status = ProgressionSdk::Status;

// Wall-clock milliseconds since the Unix epoch, the unit of a row's time, so the two can be
// compared directly.
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Three frames run first so that the answer has a recognisable frame number: init is called after
// frame 3, returns without answering, and the callback runs in frame 4. Two further frames show
// that it is not called again.
TEST(SocialSdk, InitAnswersInALaterFrameOnTheMainThread) {
  test::TestEngine e;
  e.frames(3);
  SocialSdk& sdk = e->analytics().social();
  std::vector<uint64_t> answeredIn;
  std::thread::id answeredOn;
  sdk.init(
      [&] {
        answeredIn.push_back(e->time().frameCount);
        answeredOn = std::this_thread::get_id();
        // The state is set before the callback runs, so game code may rely on isInitialized()
        // inside it.
        EXPECT_TRUE(e->analytics().social().isInitialized());
      },
      {});
  EXPECT_TRUE(answeredIn.empty());
  EXPECT_FALSE(sdk.isInitialized());
  e.frames(1);
  EXPECT_EQ(answeredIn, std::vector<uint64_t>{4});
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  EXPECT_TRUE(sdk.isInitialized());
  e.frames(2);
  EXPECT_EQ(answeredIn.size(), 1u);
}

TEST(SocialSdk, AnOutboxThatCannotOpenFailsInitAndKeepsTheFile) {
  struct Case {
    const char* what;
    // Runs before the engine is built, because the engine is given its data folder at
    // construction. Both cases use the path "data": in the first it is itself a file, in the
    // second a folder holding a bad database.
    std::function<fs::path(const fs::path&)> makeDataDir;  // returns the file that must stay
  };
  // These bytes lack the header that every non-empty SQLite file starts with, so SQLite cannot
  // take the file for a database.
  const std::string junk(4096, 'x');
  const Case cases[] = {
      {"the data folder is a file",
       [&](const fs::path& dir) { return test::writeFile(dir, "data", junk); }},
      {"analytics.db is not a database",
       [&](const fs::path& dir) { return test::writeFile(dir, "data/analytics.db", junk); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::path kept = c.makeDataDir(dir.path);
    test::TestEngine e({.dataDir = dir.path / "data"});
    SocialSdk& sdk = e->analytics().social();
    int answers = 0;
    sdk.init([&] { ++answers; }, {});
    EXPECT_EQ(answers, 0);
    e.frames(2);
    // The callback means that init has finished, not that it succeeded. It comes once on failure
    // too, and a caller learns the result from isInitialized().
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(sdk.isInitialized());
    EXPECT_NE(e->analytics().outbox().error().find((dir.path / "data").string()), std::string::npos)
        << e->analytics().outbox().error();
    // Events still reach the dump, and nothing is written over the file.
    sdk.logAppEvent("level_started", {{"fb_level", 1}});
    e->analytics().progression().addProgressionEvent(Status::Start, "Level", 1);
    // One event from each SDK: the dump's list is filled even though the outbox never opened.
    EXPECT_EQ(e->trace("analytics").size(), 2u);
    EXPECT_EQ(fileBytes(kept), junk);
  }
}

TEST(AnalyticsSdks, EveryEventIsARowInOrderAndSurvivesReopening) {
  test::TempDir dir;
  fs::path db = dir.path / AnalyticsOutbox::kFileName;
  // Taken on both sides of the engine's life, so every row's time must fall between the two
  // readings, bounds included.
  int64_t before = nowMs();
  {
    test::TestEngine e({.dataDir = dir.path});
    AnalyticsHub& a = e->analytics();
    a.progression().initialize();
    a.social().activateApp();
    a.social().logAppEvent("level_started", {{"fb_level", 3}});
    a.progression().addProgressionEvent(Status::Start, "Level", 3);
    a.progression().addProgressionEvent(Status::Complete, "Level", 3);
    // Rows are committed before the call returns, not when the engine goes.
    EXPECT_EQ(test::readOutbox(db).size(), 4u);
  }
  int64_t after = nowMs();
  auto rows = test::readOutbox(db);
  ASSERT_EQ(rows.size(), 4u);
  const std::tuple<std::string, std::string, json> expected[] = {
      {"social", "fb_mobile_activate_app", json::object()},
      {"social", "level_started", {{"fb_level", 3}}},
      {"progression", "progression", {{"status", 1}, {"level", "Level"}, {"score", 3}}},
      {"progression", "progression", {{"status", 2}, {"level", "Level"}, {"score", 3}}},
  };
  std::set<std::string> ids;
  // The position in the result is the order of the calls: rows from both SDKs share one table and
  // one rising seq.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // Tied into tuples so that SDK, name and parameters are compared together. A progression event
    // keeps its fields inside params here, with status 1 for Start and 2 for Complete.
    EXPECT_EQ(
        std::tie(rows[i].sdk, rows[i].name, rows[i].params),
        std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
    EXPECT_TRUE(test::isEventId(rows[i].id)) << rows[i].id;
    EXPECT_GE(rows[i].time, before);
    EXPECT_LE(rows[i].time, after);
    EXPECT_FALSE(rows[i].sent);
    if (i > 0) {
      EXPECT_GT(rows[i].seq, rows[i - 1].seq);
    }
    ids.insert(rows[i].id);
  }
  EXPECT_EQ(ids.size(), rows.size());

  // The next run adds after what the last one left.
  test::TestEngine again({.dataDir = dir.path});
  // Logged without calling init or activateApp first, and the row is still stored: an event does
  // not depend on the init answer.
  again->analytics().social().logAppEvent("fb_mobile_level_achieved", {{"fb_level", 3}});
  auto more = test::readOutbox(db);
  ASSERT_EQ(more.size(), 5u);
  EXPECT_EQ(more[0].id, rows[0].id);
  EXPECT_GT(more[4].seq, rows[3].seq);
  // Ids must stay unique across runs as well, so the new row may not repeat one from the first
  // run.
  EXPECT_EQ(ids.count(more[4].id), 0u);
}

/// A database made by hand with `sql`.
void makeDatabase(const fs::path& file, const std::string& sql) {
  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// An old table is told from a foreign one by its columns, since both are called events. The old
// one gains what it lacks and keeps its rows: sent = 1 becomes kSent and sent = 0 becomes
// kWaiting. The foreign one makes the open fail.
TEST(AnalyticsSdks, AnOutboxOfTheFirstVersionKeepsItsRowsAndAForeignOneIsLeftAlone) {
  test::TempDir dir;
  fs::path db = dir.path / "data" / AnalyticsOutbox::kFileName;
  // The outbox as the game first wrote it: no refusals yet, one row sent, one waiting.
  makeDatabase(db, R"(CREATE TABLE events (seq INTEGER PRIMARY KEY, id TEXT NOT NULL,
      sdk TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, time INTEGER NOT NULL,
      sent INTEGER NOT NULL DEFAULT 0);
    INSERT INTO events VALUES (1, '11111111111111111111111111111111', 'social', 'level_started',
                               '{"fb_level":1}', 5, 1);
    INSERT INTO events VALUES (2, '22222222222222222222222222222222', 'social',
                               'fb_mobile_level_achieved', '{"fb_level":1}', 6, 0);)");
  {
    test::TestEngine e({.dataDir = dir.path / "data"});
    e->analytics().social().logAppEvent("level_started", {{"fb_level", 2}});
    EXPECT_TRUE(e->analytics().outbox().error().empty()) << e->analytics().outbox().error();
  }
  auto rows = test::readOutbox(db);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "11111111111111111111111111111111");
  EXPECT_EQ(rows[0].state, AnalyticsOutbox::kSent);
  EXPECT_EQ(rows[1].state, AnalyticsOutbox::kWaiting);
  EXPECT_EQ(rows[2].params, (json{{"fb_level", 2}}));
  // Numbering continues after the two old rows, so the new event sorts behind those still waiting.
  EXPECT_EQ(rows[2].seq, 3);

  // Another program's table of that name is not ours to change.
  fs::path other = dir.path / "other" / AnalyticsOutbox::kFileName;
  makeDatabase(other, "CREATE TABLE events (what TEXT, happened INTEGER)");
  // Read before the engine starts, so that even a change made while opening the file would show in
  // the comparison at the end.
  std::string before = fileBytes(other);
  test::TestEngine e({.dataDir = dir.path / "other"});
  e->analytics().social().init({}, {});
  e.frames(1);
  EXPECT_FALSE(e->analytics().social().isInitialized());
  EXPECT_EQ(e->analytics().outbox().error(),
            other.string() + ": the events table does not have the expected columns");
  EXPECT_TRUE(fileBytes(other) == before);  // (not compared by EXPECT_EQ: it would print them)
}

TEST(AnalyticsSdks, AnOutboxOfTheFirstVersionPastTheCapIsCutAtOpenCountingWhatWaited) {
  // Written before there was a cap: 500 rows more than it allows, the first 200 of them sent.
  test::TempDir dir;
  fs::path db = dir.path / AnalyticsOutbox::kFileName;
  // The recursive query numbers the rows from 1 to this total, and i <= 200 marks the first 200 as
  // sent. Cutting 500 rows from the old end therefore leaves seq 501 as the first.
  const int64_t total = AnalyticsOutbox::kMaxRows + 500;
  makeDatabase(db, R"(CREATE TABLE events (seq INTEGER PRIMARY KEY, id TEXT NOT NULL,
      sdk TEXT NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, time INTEGER NOT NULL,
      sent INTEGER NOT NULL DEFAULT 0);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )" +
                       std::to_string(total) + R"()
    INSERT INTO events SELECT i, printf('%032x', i), 'social', 'e', '{}', i, i <= 200 FROM n;)");
  // The cut happens inside open(), before anything is appended. The rows are then read through a
  // separate connection while this outbox stays open.
  AnalyticsOutbox outbox(dir.path);
  ASSERT_TRUE(outbox.open()) << outbox.error();
  auto rows = test::readOutbox(db);
  ASSERT_EQ(int64_t(rows.size()), AnalyticsOutbox::kMaxRows);
  EXPECT_EQ(rows.front().seq, 501);
  // The 500 oldest went: 200 sent ones, and 300 that waited, counted in the file.
  EXPECT_EQ(outbox.dropped(), 300);
  // Reads the count straight from the file, since the check on dropped() alone would not prove
  // that it was stored. Only rows that never got delivered count as dropped: 500 removed less 200
  // sent gives 300.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(handle, "SELECT value FROM outbox_state WHERE key = 'dropped'", -1, &st,
                     nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 300);
  sqlite3_finalize(st);
  sqlite3_close(handle);
  // Writes go on after the last seq.
  ASSERT_TRUE(outbox.append("social", "next", json::object()));
  EXPECT_EQ(test::readOutbox(db).back().seq, total + 1);
}

TEST(AnalyticsSdks, AnEventSurvivesAKillRightAfterTheCall) {
  test::TempDir dir;
  // A child process is needed because SIGKILL cannot be caught: no destructor, flush or database
  // close runs in it, so only what append() had already committed can be found afterwards.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      AnalyticsOutbox outbox(dir.path);
      // The child makes no test assertions. If the open or the append fails, no row is written and
      // the parent's count of one catches it.
      if (outbox.open()) outbox.append("social", "level_started", {{"fb_level", 7}});
      ::kill(::getpid(), SIGKILL);
    }
    // Reached only if the kill did not take effect. It leaves without running the exit handlers
    // copied from the parent, and the parent then fails on WIFSIGNALED.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto rows = test::readOutbox(dir.path / AnalyticsOutbox::kFileName);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].params, (json{{"fb_level", 7}}));
}

TEST(AnalyticsSdks, TheDumpListsEventsAsTheSdksReceiveThem) {
  test::TestEngine e;  // no data folder: the outbox is in memory and still works
  AnalyticsHub& a = e->analytics();
  a.social().init({}, {});
  e.frames(1);
  a.social().activateApp();
  e.frames(1);
  a.social().logAppEvent("level_started", {{"fb_level", 2}});
  // Null parameters are accepted and recorded as an empty object, as the expected list shows.
  a.social().logAppEvent("quiet", nullptr);
  a.progression().addProgressionEvent(Status::Complete, "Level", 2);
  EXPECT_TRUE(a.outbox().isOpen());
  EXPECT_TRUE(a.outbox().file().empty());
  // The uploader can be absent, so a caller has to test the pointer before using it.
  EXPECT_EQ(a.uploader(), nullptr);
  // The frame is the one current at the call, so activateApp after one frame is listed under 1 and
  // the rest under 2. Progression entries carry status, level and score at the top level here,
  // while their outbox rows hold them in params.
  json expected = json::parse(R"([
    {"frame": 1, "sdk": "social", "name": "fb_mobile_activate_app", "params": {}},
    {"frame": 2, "sdk": "social", "name": "level_started", "params": {"fb_level": 2}},
    {"frame": 2, "sdk": "social", "name": "quiet", "params": {}},
    {"frame": 2, "sdk": "progression", "status": 2, "level": "Level", "score": 2}])");
  EXPECT_EQ(e->trace("analytics"), expected);
  EXPECT_EQ(snapshot(*e)["analytics"], expected);

  // Parameters must be an object or null. An array or a number throws before anything is recorded,
  // so the list still has its four entries afterwards.
  EXPECT_THROW(a.social().logAppEvent("bad", json::array({1})), std::invalid_argument);
  EXPECT_THROW(a.social().logAppEvent("bad", 3), std::invalid_argument);
  EXPECT_EQ(e->trace("analytics").size(), 4u);
}

TEST(SocialSdk, TheHideCallbackFollowsTheWindowOncePerChange) {
  test::TestEngine e;
  SocialSdk& sdk = e->analytics().social();
  sdk.setGameShown(false);  // no callback installed yet: nothing to call
  sdk.setGameShown(true);
  std::vector<bool> calls;
  // The calls made before this one left the state at shown, so the first false in the loop counts
  // as a change and is reported.
  sdk.init({}, [&](bool shown) { calls.push_back(shown); });
  // A minimise reports both "minimised" and "hidden"; a restore "shown" and "restored".
  for (bool shown : {false, false, true, true, false, true}) sdk.setGameShown(shown);
  // Six reports give four calls: the second false and the second true repeat the current state and
  // are dropped.
  EXPECT_EQ(calls, (std::vector<bool>{false, true, false, true}));
}

}  // namespace
}  // namespace swell
