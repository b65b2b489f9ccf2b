// The uploader against a loopback collector: the batches' shape, failures and back-off, the
// drain at a clean exit, rows a previous run left, refused rows, and the outbox's caps.
#include "engine/analytics/analytics_uploader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <thread>

#include "collector_server.h"
#include "engine/analytics/analytics_hub.h"
#include "engine/analytics/analytics_outbox.h"
#include "support/in_process_collector.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

/// An outbox holding `n` app events "e0".."e{n-1}", {"i": i}.
void fillOutbox(const fs::path& dir, int n) {
  AnalyticsOutbox outbox(dir);
  ASSERT_TRUE(outbox.open()) << outbox.error();
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(outbox.append("social", "e" + std::to_string(i), {{"i", i}}));
}

/// Runs `sql` on the database at `file`, as a bug or a disk fault would write it.
void writeByHand(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 2000);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

/// The single integer `sql` answers on the database at `file`.
int64_t readInt(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

/// The real collector, in this process on a free port.
using Collector = test::InProcessCollector;

size_t sentRows(const fs::path& dir) {
  size_t n = 0;
  for (auto& r : test::readOutbox(dir / AnalyticsOutbox::kFileName)) n += r.sent;
  return n;
}

TEST(AnalyticsUploader, SendsOldestFirstInBatchesOfAHundredInTheProtocolShape) {
  test::TempDir dir;
  fillOutbox(dir.path, 150);
  test::TestCollector collector;
  {
    AnalyticsUploader up({dir.path / AnalyticsOutbox::kFileName, collector.url() + "/"});
    ASSERT_TRUE(collector.waitForIds(150));
    ASSERT_TRUE(test::eventually([&] { return sentRows(dir.path) == 150; }));
  }
  auto batches = collector.batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]["events"].size(), 100u);
  EXPECT_EQ(batches[1]["events"].size(), 50u);
  EXPECT_FALSE(batches[0].contains("install"));  // none set: the envelope as it always was
  auto rows = test::readOutbox(dir.path / AnalyticsOutbox::kFileName);
  auto events = collector.events();
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const json& e = events[i];
    EXPECT_EQ(e.size(), 5u);
    EXPECT_EQ(e["id"], rows[i].id);
    EXPECT_TRUE(test::isEventId(e["id"].get<std::string>()));
    EXPECT_EQ(e["sdk"], "social");
    EXPECT_EQ(e["name"], "e" + std::to_string(i));
    EXPECT_EQ(e["params"], (json{{"i", i}}));
    EXPECT_TRUE(e["time"].is_number_integer());
    EXPECT_EQ(e["time"], rows[i].time);
  }
  for (auto& type : collector.contentTypes()) EXPECT_EQ(type, "application/json");
}

TEST(AnalyticsUploader, TextThatIsNotUtf8GoesWithReplacementCharacters) {
  test::TempDir dir;
  {
    AnalyticsOutbox outbox(dir.path);
    ASSERT_TRUE(outbox.open());
    ASSERT_TRUE(outbox.append("social", "bad\xff", {{"k", "v\xfe"}}));
  }
  test::TestCollector collector;
  AnalyticsUploader up({dir.path / AnalyticsOutbox::kFileName, collector.url()});
  ASSERT_TRUE(collector.waitForIds(1));
  EXPECT_EQ(collector.events()[0]["name"], "bad\xef\xbf\xbd");
  EXPECT_EQ(collector.events()[0]["params"], (json{{"k", "v\xef\xbf\xbd"}}));
}

TEST(AnalyticsUploader, MarksRowsSentOnlyAfterATwoHundredAndRetriesFailures) {
  test::TempDir dir;
  fillOutbox(dir.path, 3);
  test::TestCollector collector;
  collector.failNext(2);
  // At every request the rows marked sent are exactly those of earlier 2xx answers.
  std::vector<size_t> sentAtRequest;
  collector.onRequest([&] { sentAtRequest.push_back(sentRows(dir.path)); });
  {
    AnalyticsUploader up({dir.path / AnalyticsOutbox::kFileName, collector.url()});
    ASSERT_TRUE(collector.waitForIds(3));
    // The counters move just after the rows are marked, so wait for them rather than the file.
    ASSERT_TRUE(test::eventually([&] { return up.stats().rowsSent == 3; }));
    EXPECT_EQ(sentRows(dir.path), 3u);
    EXPECT_EQ(up.stats().failures, 2u);
  }
  EXPECT_EQ(collector.failuresAnswered(), 2);
  EXPECT_EQ(sentAtRequest, (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(collector.events().size(), 3u);  // the failed answers stored nothing
}

TEST(AnalyticsUploader, ARefusedConnectionWaitsUntilTheCollectorIsBack) {
  test::TempDir dir;
  fillOutbox(dir.path, 2);
  int port;
  { port = test::TestCollector().port(); }  // a port nobody listens on now
  AnalyticsUploader up(
      {dir.path / AnalyticsOutbox::kFileName, "http://127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(test::eventually([&] { return up.stats().failures >= 1; }));
  EXPECT_EQ(sentRows(dir.path), 0u);
  test::TestCollector collector(port);
  ASSERT_TRUE(collector.waitForIds(2));
  EXPECT_TRUE(test::eventually([&] { return sentRows(dir.path) == 2; }));
}

TEST(AnalyticsUploader, ACleanExitDeliversWhatWaitsThenTheNextRunSendsTheRest) {
  test::TempDir dir;
  std::optional<test::TestCollector> collector(std::in_place);
  const int port = collector->port();
  EngineOptions o;
  o.dataDir = dir.path;
  o.analyticsUrl = collector->url();
  o.echoLog = false;
  {
    Engine engine(o);
    engine.analytics().social().init({}, {});
    for (int i = 0; i < 20; ++i)
      engine.analytics().social().logAppEvent("level_started", {{"fb_level", i}});
    // Each write wakes the idle uploader: the events arrive while the game runs on.
    ASSERT_TRUE(collector->waitForIds(20));
    for (int i = 0; i < 5; ++i)
      engine.analytics().social().logAppEvent("fb_mobile_level_achieved", {{"fb_level", i}});
  }
  // The engine's end waited for the last delivery.
  EXPECT_EQ(collector->ids().size(), 25u);
  EXPECT_EQ(sentRows(dir.path), 25u);

  // Down at the exit: the engine waits about two seconds, no longer, and keeps the row.
  collector.reset();
  auto timed = [&](bool withAnEvent) {
    auto start = std::chrono::steady_clock::now();
    {
      Engine engine(o);
      engine.analytics().progression().initialize();
      if (withAnEvent)
        engine.analytics().progression().addProgressionEvent(ProgressionSdk::Status::Start, "Level",
                                                             4);
    }
    return std::chrono::steady_clock::now() - start;
  };
  // The engine's own start and end, with nothing to deliver, as this machine runs them now.
  auto ownCost = timed(false);
  auto took = timed(true);
  EXPECT_LT(took, 2s + 2 * ownCost + 500ms)
      << "the engine's own start and end took " << std::chrono::duration<double>(ownCost).count()
      << " s";
  EXPECT_GE(took, 1500ms);
  EXPECT_EQ(sentRows(dir.path), 25u);

  // The next run sends what was left as soon as its outbox opens.
  collector.emplace(port);
  Engine next(o);
  next.analytics().progression().initialize();
  ASSERT_TRUE(collector->waitForIds(1));
  EXPECT_EQ(collector->events()[0]["params"],
            (json{{"status", 1}, {"level", "Level"}, {"score", 4}}));
  EXPECT_EQ(collector->events().size(), 1u);
}

TEST(AnalyticsUploader, ADamagedRowIsRefusedWithItsReasonAndEveryGoodRowArrives) {
  test::TempDir dir;
  fs::path file = dir.path / AnalyticsOutbox::kFileName;
  fillOutbox(dir.path, 5);
  // Rows as a bug or a disk fault leaves them: parameters cut short, a time that is text, an id
  // that is not one, and parameters nested deeper than a whole batch may be.
  writeByHand(file, R"(INSERT INTO events (id, sdk, name, params, time) VALUES
      ('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'social', 'level_started', '{"fb_level": 3', 1),
      ('bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 'social', 'level_started', '{}', 'soon'),
      ('XYZ', 'social', 'level_started', '{}', 1),
      ('cccccccccccccccccccccccccccccccc', 'social', 'level_started',
       '{"a": )" + std::string(40, '[') +
                        std::string(40, ']') + "}', 1)");
  {
    AnalyticsOutbox more(dir.path);
    ASSERT_TRUE(more.open());
    for (int i = 5; i < 10; ++i)
      ASSERT_TRUE(more.append("social", "e" + std::to_string(i), {{"i", i}}));
  }
  Collector collector;
  EngineOptions o;
  o.dataDir = dir.path;
  o.analyticsUrl = collector.url();
  o.echoLog = false;
  // Two runs, each writing its own event: the first gives the damaged rows up, the second never
  // sends them again.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Engine engine(o);
    engine.analytics().social().logAppEvent("run", {{"n", run}});
    AnalyticsUploader& up = *engine.analytics().uploader();
    size_t good = run == 0 ? 11 : 1;
    ASSERT_TRUE(test::eventually([&] { return up.stats().rowsSent == good; }))
        << up.stats().rowsSent;
    EXPECT_EQ(up.stats().rowsRefused, run == 0 ? 4u : 0u);
    EXPECT_EQ(up.stats().failures, 0u);
  }
  EXPECT_EQ(collector.events(), 12);
  const std::pair<int, std::string> refused[] = {
      {5, "events/5/params: expected an object"},
      {6, "events/6/time: expected a non-negative integer (ms since the Unix epoch)"},
      {7, "events/7/id: expected 32 lowercase hex characters"},
      {8, "events/8/params: expected an object"},
  };
  auto rows = test::readOutbox(file);
  ASSERT_EQ(rows.size(), 16u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    auto it = std::find_if(std::begin(refused), std::end(refused),
                           [&](auto& r) { return size_t(r.first) == i; });
    if (it == std::end(refused)) {
      EXPECT_EQ(rows[i].state, AnalyticsOutbox::kSent);
    } else {
      EXPECT_EQ(rows[i].state, AnalyticsOutbox::kRefused);
      EXPECT_EQ(rows[i].reason, it->second);
    }
  }
}

TEST(AnalyticsUploader, AnAnswerThatNamesNoEventDropsNothingAndA413HalvesTheBatches) {
  struct Case {
    int status;
    std::string body;
  };
  // A wrong URL's 404, a refusal of the whole body, a refusal list that does not match the
  // batch: the rows wait and go again.
  const Case unnamed[] = {
      {404, R"({"error": "POST /v1/events: no such endpoint"})"},
      {400, R"j({"error": "body: not JSON (at byte 1)"})j"},
      {422, R"({"refused": [{"index": 7, "error": "events/7: no such event"}]})"},
      {422, R"({"refused": [{"index": 0, "id": "0123", "error": "events/0/id: ..."}]})"},
  };
  for (auto& c : unnamed) {
    SCOPED_TRACE(c.body);
    test::TempDir dir;
    fillOutbox(dir.path, 3);
    test::TestCollector collector;
    collector.failNext(1, c.status, c.body);
    AnalyticsUploader up({dir.path / AnalyticsOutbox::kFileName, collector.url()});
    ASSERT_TRUE(collector.waitForIds(3));
    ASSERT_TRUE(test::eventually([&] { return up.stats().rowsSent == 3; }));
    EXPECT_EQ(up.stats().failures, 1u);
    EXPECT_EQ(up.stats().rowsRefused, 0u);
  }

  test::TempDir dir;
  fillOutbox(dir.path, 150);
  test::TestCollector collector;
  collector.failNext(1, 413, R"({"error": "body: larger than 1048576 bytes"})");
  AnalyticsUploader up({dir.path / AnalyticsOutbox::kFileName, collector.url()});
  ASSERT_TRUE(collector.waitForIds(150));
  std::vector<size_t> sizes;
  for (auto& b : collector.batches()) sizes.push_back(b["events"].size());
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 50}));
  EXPECT_EQ(up.stats().failures, 0u);  // split at once, no back-off
}

TEST(AnalyticsUploader, AWrongWriteKeyKeepsEveryRowUntilARunWithTheRightOne) {
  collector::ServerSettings settings;
  settings.writeKey = collector::Secret("key-of-the-build");
  Collector collector(settings);
  test::TempDir dir;
  fillOutbox(dir.path, 3);
  // One damaged row among them: refused on its own once the key is right, never before.
  writeByHand(dir.path / AnalyticsOutbox::kFileName,
              "UPDATE events SET params = '{\"broken' WHERE name = 'e1'");
  fs::path file = dir.path / AnalyticsOutbox::kFileName;
  for (const char* key : {"", "key-of-another-build"}) {
    AnalyticsUploader up({file, collector.url(), 0.2, "", key});
    ASSERT_TRUE(test::eventually([&] { return up.stats().unauthorized >= 2; })) << key;
    EXPECT_EQ(up.stats().failures, up.stats().unauthorized) << key;
    EXPECT_EQ(up.stats().rowsSent + up.stats().rowsRefused, 0u) << key;
  }
  EXPECT_EQ(sentRows(dir.path), 0u);
  EXPECT_EQ(collector.events(), 0);

  AnalyticsUploader up({file, collector.url(), 0.2, "", "key-of-the-build"});
  ASSERT_TRUE(test::eventually([&] { return up.stats().rowsSent == 2; }));
  EXPECT_EQ(up.stats().rowsRefused, 1u);
  EXPECT_EQ(up.stats().unauthorized, 0u);
  EXPECT_EQ(collector.events(), 2);
}

TEST(AnalyticsOutbox, KeepsItsCapsCountsWhatItDropsAndReportsTheCountOnceDeliveryResumes) {
  test::TempDir dir;
  fs::path file = dir.path / AnalyticsOutbox::kFileName;
  const std::string bigText(300 << 10, 'x');
  const int64_t rowCap = AnalyticsOutbox::kMaxRows;
  {
    // No uploader: the game copies the log itself, and nothing is sent.
    AnalyticsOutbox outbox(dir.path);
    ASSERT_TRUE(outbox.open());
    // The write past the row cap drops the oldest rows down to 1 % below it, counting them.
    for (int64_t i = 0; i < rowCap + 1; ++i)
      ASSERT_TRUE(outbox.append("social", "e" + std::to_string(i), {{"i", i}}));
    const int64_t kept = rowCap - rowCap / 100;
    EXPECT_EQ(readInt(file, "SELECT count(*) FROM events"), kept);
    EXPECT_EQ(readInt(file, "SELECT min(seq) FROM events"), rowCap + 1 - kept + 1);
    EXPECT_EQ(outbox.dropped(), rowCap + 1 - kept);
    EXPECT_EQ(readInt(file, "SELECT value FROM outbox_state WHERE key = 'dropped'"),
              rowCap + 1 - kept);
    // Large events reach the text cap first; the newest stay.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(outbox.append("social", "big", {{"text", bigText}}));
    EXPECT_LE(
        readInt(file, std::string("SELECT sum(") + AnalyticsOutbox::kRowBytesSql + ") FROM events"),
        AnalyticsOutbox::kMaxTextBytes);
    int64_t bigs = readInt(file, "SELECT count(*) FROM events WHERE name = 'big'");
    EXPECT_GE(bigs, AnalyticsOutbox::kMaxTextBytes / int64_t(bigText.size()) - 1);
    EXPECT_EQ(readInt(file, "SELECT min(seq) FROM events WHERE name = 'big'"),
              rowCap + 1 + 10 - bigs + 1);
  }
  int64_t dropped = readInt(file, "SELECT value FROM outbox_state WHERE key = 'dropped'");
  int64_t held = readInt(file, "SELECT count(*) FROM events");
  EXPECT_EQ(dropped + held, rowCap + 1 + 10);  // every row written is held or counted
  std::error_code ec;
  EXPECT_LE(fs::file_size(file) + fs::file_size(file.string() + "-wal", ec),
            uint64_t(AnalyticsOutbox::kMaxFileBytes));

  // Delivery resumes: the count goes out once, as one more event, and is cleared.
  test::TestCollector collector;
  {
    AnalyticsUploader up({file, collector.url()});
    ASSERT_TRUE(collector.waitForIds(size_t(held) + 1, std::chrono::seconds(30)));
    ASSERT_TRUE(test::eventually([&] { return up.stats().droppedReported == uint64_t(dropped); }));
  }
  std::vector<nlohmann::json> reports;
  for (auto& e : collector.events())
    if (e["name"] == AnalyticsOutbox::kDroppedEvent) reports.push_back(e);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["sdk"], "social");
  EXPECT_EQ(reports[0]["params"], (json{{"count", dropped}}));
  EXPECT_EQ(readInt(file, "SELECT value FROM outbox_state WHERE key = 'dropped'"), 0);
  {
    AnalyticsUploader again({file, collector.url()});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(collector.ids().size(), size_t(held) + 1);
}

}  // namespace
}  // namespace swell
