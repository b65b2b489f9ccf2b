// The outbox's cap through kills: swell-sim writes thousands of events with a collector that
// cannot be reached and is killed with SIGKILL at random moments, run after run on one data
// folder. analytics.db and its log must stay within the cap at every moment, every row written
// must be held or counted as dropped, and once the collector is back it must receive every
// row held and the count of those dropped, once.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/analytics/analytics_outbox.h"
#include "engine/analytics/analytics_uploader.h"
#include "support/collector_process.h"
#include "support/kill_lane.h"
#include "support/read_only_db.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using test::ReadOnlyDb;

/// The database and its log together, as they stand on the disk.
uint64_t outboxBytes(const fs::path& db) {
  std::error_code ec;
  uint64_t n = fs::file_size(db, ec);
  if (ec) n = 0;
  uint64_t wal = fs::file_size(db.string() + "-wal", ec);
  return ec ? n : n + wal;
}

TEST(OutboxCapKills, OfflineRunsKilledAtRandomStayWithinTheCapAndCountWhatTheyDrop) {
  test::TempDir dir;
  fs::path data = dir.path / "data";
  fs::create_directories(data);
  fs::path outbox = data / AnalyticsOutbox::kFileName;
  // Each run writes 8,000 level reports, 100 a frame: two runs pass the row cap.
  constexpr int kPerFrame = 100, kFrames = 80, kPerRun = kPerFrame * kFrames;
  {
    std::ofstream script(dir.path / "reports.json");
    script << R"({"events": [)";
    for (int f = 0; f < kFrames; ++f)
      for (int k = 0; k < kPerFrame; ++k)
        script << (f || k ? "," : "") << R"({"frame": )" << 3 + f
               << R"(, "call": "FacebookAnalyticsService.LevelStarted", "arg": )" << k << "}";
    script << "]}";
  }
  int downPort;
  { downPort = test::TestCollector().port(); }  // nobody listens there now
  const std::vector<std::string> offline = {
      SWELL_SIM_BINARY,  "--quiet",
      "--frames",        "100000000",
      "--input",         (dir.path / "reports.json").string(),
      "--data-dir",      data.string(),
      "--analytics-url", "http://127.0.0.1:" + std::to_string(downPort)};
  auto lastSeq = [&] {
    return std::max<int64_t>(0, ReadOnlyDb(outbox).number("SELECT max(seq) FROM events"));
  };

  // A run's one mark is its last report written; the lane kills anywhere from its start to past
  // that, and checks the cap as often as the files can be read while it waits.
  uint64_t largest = 0;
  int64_t seqAtStart = 0;
  auto progress = [&] {
    largest = std::max(largest, outboxBytes(outbox));
    return lastSeq() - seqAtStart >= kPerRun ? 1 : 0;
  };
  test::KillLane lane(1, 23);
  std::string error;
  ASSERT_TRUE(lane.calibrate(offline, progress, test::KillLane::End::Never, error)) << error;

  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    seqAtStart = lastSeq();
    test::KillLane::Run killed = lane.killOne(offline, progress);
    ASSERT_EQ(killed.error, "");
    ASSERT_TRUE(killed.killed) << "status " << killed.status;
    uint64_t bytes = outboxBytes(outbox);
    largest = std::max(largest, bytes);
    EXPECT_LE(bytes, uint64_t(AnalyticsOutbox::kMaxFileBytes));
    ReadOnlyDb db(outbox);
    EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
    int64_t rows = db.number("SELECT count(*) FROM events");
    int64_t dropped = db.number("SELECT value FROM outbox_state WHERE key = 'dropped'");
    EXPECT_LE(rows, AnalyticsOutbox::kMaxRows);
    EXPECT_LE(
        db.number(std::string("SELECT total(") + AnalyticsOutbox::kRowBytesSql + ") FROM events"),
        AnalyticsOutbox::kMaxTextBytes);
    // Nothing was sent: every row ever written is held, or counted as dropped.
    EXPECT_EQ(rows + dropped, db.number("SELECT max(seq) FROM events"));
  }
  EXPECT_LE(largest, uint64_t(AnalyticsOutbox::kMaxFileBytes));
  int64_t dropped =
      ReadOnlyDb(outbox).number("SELECT value FROM outbox_state WHERE key = 'dropped'");
  EXPECT_GT(dropped, 0);  // the runs did reach the cap
  RecordProperty("largestOutboxBytes", std::to_string(largest));
  RecordProperty("dropped", std::to_string(dropped));
  RecordProperty("secondsToWrite", std::to_string(lane.markTimes().back()));

  // The collector is back: the uploader delivers every row held, and one event more with the
  // count of those dropped.
  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  ASSERT_GT(collector.port, 0) << collector.line;
  int64_t held = ReadOnlyDb(outbox).number("SELECT count(*) FROM events");
  {
    AnalyticsUploader uploader({outbox, collector.url()});
    ASSERT_TRUE(test::eventually([&] { return uploader.stats().rowsSent == uint64_t(held) + 1; },
                                 std::chrono::seconds(60)))
        << uploader.stats().rowsSent << " of " << held + 1;
  }
  fs::path store = dir.path / "c.db";
  EXPECT_EQ(ReadOnlyDb(store).number("SELECT count(*) FROM events"), held + 1);
  EXPECT_EQ(ReadOnlyDb(store).one("SELECT params FROM events WHERE name = 'outbox_dropped'"),
            R"({"count":)" + std::to_string(dropped) + "}");
  EXPECT_EQ(ReadOnlyDb(outbox).number("SELECT value FROM outbox_state WHERE key = 'dropped'"), 0);
}

}  // namespace
}  // namespace swell
