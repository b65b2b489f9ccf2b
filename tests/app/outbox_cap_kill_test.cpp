// The outbox's cap through kills: swell-sim writes thousands of events with a collector that
// cannot be reached and is killed with SIGKILL at random moments, run after run on one data
// folder. analytics.db and its log must stay within the cap at every moment, every row written
// must be held or counted as dropped, and once the collector is back it must receive every
// row held and the count of those dropped, once.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "engine/analytics/analytics_outbox.h"
#include "engine/analytics/analytics_uploader.h"
#include "support/collector_process.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// The answer of one single-value query on the database at `file`, or "" when it fails.
std::string queryOne(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      if (auto* text = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(text);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

int64_t queryInt(const fs::path& file, const std::string& sql) {
  std::string s = queryOne(file, sql);
  return s.empty() ? -1 : std::stoll(s);
}

/// The database and its log together, as they stand on the disk.
uint64_t outboxBytes(const fs::path& db) {
  std::error_code ec;
  uint64_t n = fs::file_size(db, ec);
  if (ec) n = 0;
  uint64_t wal = fs::file_size(db.string() + "-wal", ec);
  return ec ? n : n + wal;
}

pid_t startSim(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(SWELL_SIM_BINARY)};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int killAndWait(pid_t pid) {
  ::kill(pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return raw;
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
  const std::vector<std::string> offline = {"--quiet",
                                            "--frames",
                                            "100000000",
                                            "--input",
                                            (dir.path / "reports.json").string(),
                                            "--data-dir",
                                            data.string(),
                                            "--analytics-url",
                                            "http://127.0.0.1:" + std::to_string(downPort)};

  // Checks the cap while a run goes, as often as the files can be read, then after its kill.
  uint64_t largest = 0;
  auto watch = [&](pid_t pid, Clock::time_point until, const std::function<bool()>& done) {
    while (Clock::now() < until && !done()) {
      largest = std::max(largest, outboxBytes(outbox));
      int raw = 0;
      if (::waitpid(pid, &raw, WNOHANG) == pid) return false;  // it ended by itself
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  };

  // How long a run takes here to write all its reports (a build with sanitizers is slower):
  // the kills then fall anywhere from its start to past its last write.
  auto began = Clock::now();
  pid_t first = startSim(offline);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(watch(first, began + std::chrono::seconds(60),
                    [&] { return queryInt(outbox, "SELECT max(seq) FROM events") >= kPerRun; }));
  auto toWrite = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  killAndWait(first);

  std::mt19937 random(23);
  std::uniform_int_distribution<int64_t> delayUs(toWrite.count() / 5, toWrite.count() * 6 / 5);
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    pid_t pid = startSim(offline);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(watch(pid, Clock::now() + std::chrono::microseconds(delayUs(random)),
                      [] { return false; }));
    ASSERT_TRUE(WIFSIGNALED(killAndWait(pid)));
    uint64_t bytes = outboxBytes(outbox);
    largest = std::max(largest, bytes);
    EXPECT_LE(bytes, uint64_t(AnalyticsOutbox::kMaxFileBytes));
    EXPECT_EQ(queryOne(outbox, "PRAGMA integrity_check"), "ok");
    int64_t rows = queryInt(outbox, "SELECT count(*) FROM events");
    int64_t dropped = queryInt(outbox, "SELECT value FROM outbox_state WHERE key = 'dropped'");
    EXPECT_LE(rows, AnalyticsOutbox::kMaxRows);
    EXPECT_LE(queryInt(outbox, std::string("SELECT total(") + AnalyticsOutbox::kRowBytesSql +
                                   ") FROM events"),
              AnalyticsOutbox::kMaxTextBytes);
    // Nothing was sent: every row ever written is held, or counted as dropped.
    EXPECT_EQ(rows + dropped, queryInt(outbox, "SELECT max(seq) FROM events"));
  }
  EXPECT_LE(largest, uint64_t(AnalyticsOutbox::kMaxFileBytes));
  int64_t dropped = queryInt(outbox, "SELECT value FROM outbox_state WHERE key = 'dropped'");
  EXPECT_GT(dropped, 0);  // the runs did reach the cap
  RecordProperty("largestOutboxBytes", std::to_string(largest));
  RecordProperty("dropped", std::to_string(dropped));
  RecordProperty("usToWrite", std::to_string(toWrite.count()));

  // The collector is back: the uploader delivers every row held, and one event more with the
  // count of those dropped.
  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  ASSERT_GT(collector.port, 0) << collector.line;
  int64_t held = queryInt(outbox, "SELECT count(*) FROM events");
  {
    AnalyticsUploader uploader({outbox, collector.url()});
    ASSERT_TRUE(test::eventually([&] { return uploader.stats().rowsSent == uint64_t(held) + 1; },
                                 std::chrono::seconds(60)))
        << uploader.stats().rowsSent << " of " << held + 1;
  }
  fs::path store = dir.path / "c.db";
  EXPECT_EQ(queryInt(store, "SELECT count(*) FROM events"), held + 1);
  EXPECT_EQ(queryOne(store, "SELECT params FROM events WHERE name = 'outbox_dropped'"),
            R"({"count":)" + std::to_string(dropped) + "}");
  EXPECT_EQ(queryInt(outbox, "SELECT value FROM outbox_state WHERE key = 'dropped'"), 0);
}

}  // namespace
}  // namespace swell
