// The game's level reports delivered to a real collector: swell-sim plays shipped levels with a
// collector URL, and the collector's summary must hold each start and completion exactly once,
// through a collector that is down and a game killed right after a win.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "support/collector_process.h"
#include "support/kill_lane.h"
#include "support/read_only_db.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string solution(int level) {
  return test::shippedScript(level).string();
}

/// swell-sim playing `level` with its solution for `frames` frames, reporting to `url`.
std::vector<std::string> playArgs(int level, int frames, const fs::path& data,
                                  const std::string& url) {
  return {"--quiet",
          "--frames",
          std::to_string(frames),
          "--set",
          "CurrentLevel=" + std::to_string(level),
          "--input",
          solution(level),
          "--data-dir",
          data.string(),
          "--analytics-url",
          url};
}

Json summary(int port) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/v1/summary");
  if (!r || r->status != 200) return Json();
  return Json::parse(r->body, nullptr, false);
}

/// The summary once it holds `events` events, or as it stands after ten seconds.
Json summaryOnce(int port, int events) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  Json s = summary(port);
  while (Clock::now() < deadline && (s.is_null() || s["events"] != events)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s = summary(port);
  }
  return s;
}

/// The summary's level list as "level:started/achieved" entries.
std::vector<std::string> levels(const Json& summary) {
  std::vector<std::string> out;
  for (const Json& l : summary["levels"])
    out.push_back(l["level"].dump() + ":" + l["started"].dump() + "/" + l["achieved"].dump());
  return out;
}

// A level played to its win sends five events: the activation, the start (app event and
// progression event) and the completion (both again).
constexpr int kEventsPerLevel = 5;

TEST(AnalyticsDelivery, ThreeLevelsReachTheCollectorEachReportOnceAndOneDeviceCountsOnce) {
  test::TempDir dir;
  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  ASSERT_GT(collector.port, 0) << collector.line;
  for (int n = 1; n <= 3; ++n) {
    test::SimRun r = test::runSim(playArgs(n, 400, dir.path / "data", collector.url()));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Level 1 again on the same device: two more starts and completions, still one device.
  ASSERT_EQ(test::runSim(playArgs(1, 400, dir.path / "data", collector.url())).status, 0);
  Json s = summaryOnce(collector.port, 4 * kEventsPerLevel);
  EXPECT_EQ(s["events"], 4 * kEventsPerLevel);
  EXPECT_EQ(levels(s), (std::vector<std::string>{"1:2/2", "2:1/1", "3:1/1"}));
  EXPECT_EQ(s["devices"], 1);
  EXPECT_EQ(s["anonymousEvents"], 0);
  EXPECT_EQ(s["levels"][0]["startedDevices"], 1);
  EXPECT_EQ(s["levels"][0]["achievedDevices"], 1);
}

TEST(AnalyticsDelivery, EventsWaitForACollectorThatIsDownAndArriveOnceItIsBack) {
  test::TempDir dir;
  // A port nobody listens on: a collector that was there and stopped.
  std::string downUrl;
  {
    test::CollectorProcess gone({"--port", "0", "--db", (dir.path / "gone.db").string()}, dir.path);
    downUrl = gone.url();
  }
  test::SimRun first = test::runSim(playArgs(1, 400, dir.path / "data", downUrl));
  ASSERT_EQ(first.status, 0) << first.err;

  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  test::SimRun second = test::runSim(playArgs(2, 400, dir.path / "data", collector.url()));
  ASSERT_EQ(second.status, 0) << second.err;
  Json s = summaryOnce(collector.port, 2 * kEventsPerLevel);
  EXPECT_EQ(s["events"], 2 * kEventsPerLevel);
  EXPECT_EQ(levels(s), (std::vector<std::string>{"1:1/1", "2:1/1"}));
}

/// Rows of the outbox at `file` named `name` (all of them for "").
int64_t outboxRows(const fs::path& file, const std::string& name) {
  return test::ReadOnlyDb(file).number("SELECT count(*) FROM events" +
                                       (name.empty() ? "" : " WHERE name = '" + name + "'"));
}

TEST(AnalyticsDelivery, AGameKilledRightAfterAWinLosesNoEventAndSendsNoneTwice) {
  test::TempDir dir;
  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  fs::path data = dir.path / "data";
  fs::create_directories(data);
  // A long run of level 1, killed as soon as its completion is in the outbox.
  std::vector<std::string> args = playArgs(1, 1000000, data, collector.url());
  args.insert(args.begin(), SWELL_SIM_BINARY);
  pid_t pid = test::spawnQuiet(args);
  ASSERT_GT(pid, 0);
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline &&
         outboxRows(data / "analytics.db", "fb_mobile_level_achieved") < 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFSIGNALED(raw));
  EXPECT_EQ(outboxRows(data / "analytics.db", "fb_mobile_level_achieved"), 1);

  // The next run delivers what the killed one left, and the collector counts each report once:
  // it holds exactly the outbox's events. (The kill may land between the completion's app event
  // and its progression event, so the killed run wrote four or five.)
  test::SimRun again = test::runSim(playArgs(2, 60, data, collector.url()));
  ASSERT_EQ(again.status, 0) << again.err;
  int written = int(outboxRows(data / "analytics.db", ""));
  EXPECT_GE(written, kEventsPerLevel - 1 + 3);
  Json s = summaryOnce(collector.port, written);
  EXPECT_EQ(s["events"], written);
  EXPECT_EQ(levels(s), (std::vector<std::string>{"1:1/1", "2:1/0"}));
}

}  // namespace
}  // namespace swell
