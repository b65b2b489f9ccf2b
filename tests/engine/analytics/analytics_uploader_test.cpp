// The uploader against a loopback collector: the batches' shape, failures and back-off, the
// drain at a clean exit, and rows a previous run left.
#include "engine/analytics/analytics_uploader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "engine/analytics/analytics_hub.h"
#include "engine/analytics/analytics_outbox.h"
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

}  // namespace
}  // namespace swell
