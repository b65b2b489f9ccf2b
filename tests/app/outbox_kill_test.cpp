// The analytics outbox through a thousand kills (a hundred under sanitizers): swell-sim plays a
// level with a collector URL and is killed with SIGKILL at a random moment, again and again on one
// data folder (several folders at once, one lane each). Every row a reader has seen in an outbox
// must still be there after the later kills, the outbox must stay a sound database, and once last
// runs have delivered what waits, the collector must hold exactly the outboxes' events: none lost
// on the way, none twice.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/collector_process.h"
#include "support/kill_lane.h"
#include "support/read_only_db.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using test::ReadOnlyDb;

/// How many distinct events the collector on `port` says it holds; -1 when it does not answer.
int collectorEventCount(int port) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/v1/summary");
  if (!r || r->status != 200) return -1;
  return Json::parse(r->body, nullptr, false).value("events", -1);
}

/// One data folder killed run after run, and every outbox row its reader has seen.
struct Lane {
  fs::path data;
  std::map<int64_t, std::string> seen;  // seq -> id
  int kills = 0, endedFirst = 0;
  double secondsToWin = 0;  // as the lane last saw it
  std::string failure;

  fs::path outbox() const { return data / "analytics.db"; }

  /// The marks the current run has passed, reading the rows written since `from` (a seq): 1 once
  /// its level start is written, 2 once its win is.
  int progress(int64_t from) {
    ReadOnlyDb db(outbox());
    int passed = 0;
    std::string sql =
        "SELECT seq, id, name FROM events WHERE seq > " + std::to_string(from) + " ORDER BY seq";
    db.each(sql.c_str(), [&](const std::vector<std::string>& c) {
      seen[std::stoll(c[0])] = c[1];
      if (c[2] == "level_started") passed = std::max(passed, 1);
      if (c[2] == "fb_mobile_level_achieved") passed = 2;
    });
    return passed;
  }
  /// Reads what the runs so far have written (a killed run's last rows too) and returns the
  /// last seq: the next run's rows come after it.
  int64_t catchUp() {
    int64_t last = seen.empty() ? 0 : seen.rbegin()->first;
    std::string sql = "SELECT seq, id FROM events WHERE seq > " + std::to_string(last);
    ReadOnlyDb(outbox()).each(
        sql.c_str(), [&](const std::vector<std::string>& c) { seen[std::stoll(c[0])] = c[1]; });
    return seen.empty() ? 0 : seen.rbegin()->first;
  }
};

TEST(OutboxKills, AThousandKillsLoseNoEventAndDoubleNone) {
  const int kKills = test::repeatCount(1000, 100);
  // Each run plays as fast as a core lets it: one lane a core to spare.
  const int kLanes = test::spareCores(16);
  test::TempDir dir;
  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  ASSERT_GT(collector.port, 0) << collector.line;
  fs::path solution =
      fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / "level_01.solution.json";

  std::vector<Lane> lanes(static_cast<size_t>(kLanes));
  std::vector<std::thread> threads;
  for (int l = 0; l < kLanes; ++l) {
    Lane& lane = lanes[size_t(l)];
    lane.data = dir.path / ("data" + std::to_string(l));
    fs::create_directories(lane.data);
    int share = kKills / kLanes + (l < kKills % kLanes ? 1 : 0);
    threads.emplace_back([&, share, l] {
      const std::vector<std::string> argv = {
          SWELL_SIM_BINARY, "--quiet",          "--frames",        "1000000",
          "--set",          "CurrentLevel=1",   "--input",         solution.string(),
          "--data-dir",     lane.data.string(), "--analytics-url", collector.url()};
      // Phases: the start-up (the activation and the start being written), the level played to
      // its win (the completion written), and the time after it (the uploader sending).
      test::KillLane killer(2, 17u + unsigned(l));
      int64_t from = 0;
      auto progress = [&] { return lane.progress(from); };
      if (!killer.calibrate(argv, progress, test::KillLane::End::Never, lane.failure)) return;
      for (int attempt = 0; lane.kills < share && attempt < 2 * share; ++attempt) {
        from = lane.catchUp();
        test::KillLane::Run run = killer.killOne(argv, progress);
        if (!run.error.empty() || (!run.killed && run.status != 0)) {
          lane.failure = run.error.empty() ? "a run ended with status " + std::to_string(run.status)
                                           : run.error;
          return;
        }
        run.killed ? ++lane.kills : ++lane.endedFirst;
      }
      lane.secondsToWin = killer.markTimes().back();
    });
  }
  for (auto& t : threads) t.join();

  int kills = 0, endedFirst = 0;
  for (const Lane& lane : lanes) {
    ASSERT_EQ(lane.failure, "") << lane.data;
    kills += lane.kills;
    endedFirst += lane.endedFirst;
  }
  EXPECT_EQ(kills, kKills);

  for (Lane& lane : lanes) {
    ReadOnlyDb db(lane.outbox());
    EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok") << lane.data;
    // Every row seen while the runs went on survived the kills that came after it.
    std::map<int64_t, std::string> kept;
    db.each("SELECT seq, id FROM events", [&](const auto& c) { kept[std::stoll(c[0])] = c[1]; });
    for (const auto& [seq, id] : lane.seen)
      ASSERT_EQ(kept.count(seq) ? kept[seq] : "(gone)", id) << lane.data << " row " << seq;
  }

  // A run that ends cleanly delivers what the killed ones left (and adds its own events); what
  // it does not get through in its two seconds at the exit goes out with the next run.
  auto collected = [&] {
    std::set<std::string> ids;
    ReadOnlyDb(dir.path / "c.db").each("SELECT id FROM events", [&](const auto& c) {
      ids.insert(c[0]);
    });
    return ids;
  };
  auto deliverFrom = [&](const Lane& lane) {
    test::SimRun last =
        test::runSim({"--quiet", "--frames", "10", "--set", "CurrentLevel=2", "--data-dir",
                      lane.data.string(), "--analytics-url", collector.url()});
    ASSERT_EQ(last.status, 0) << last.err;
  };
  for (const Lane& lane : lanes) deliverFrom(lane);
  for (int round = 0; round < 4; ++round) {
    std::set<std::string> held = collected();
    bool all = true;
    for (const Lane& lane : lanes) {
      bool delivered = true;
      ReadOnlyDb(lane.outbox()).each("SELECT id FROM events", [&](const auto& c) {
        delivered = delivered && held.count(c[0]);
      });
      if (!delivered) deliverFrom(lane);
      all = all && delivered;
    }
    if (all) break;
  }

  std::set<std::string> written;
  for (Lane& lane : lanes) {
    ReadOnlyDb db(lane.outbox());
    int rows = 0;
    db.each("SELECT id FROM events", [&](const auto& c) {
      written.insert(c[0]);
      ++rows;
    });
    EXPECT_EQ(db.one("SELECT count(DISTINCT id) FROM events"), std::to_string(rows)) << lane.data;
  }
  std::set<std::string> held = collected();
  EXPECT_EQ(held.size(), written.size());
  EXPECT_TRUE(held == written) << "the collector and the outboxes hold different events";
  EXPECT_EQ(collectorEventCount(collector.port), int(written.size()));
  RecordProperty("kills", kills);
  RecordProperty("runsThatEndedFirst", endedFirst);
  RecordProperty("msToWin", int(1000 * lanes[0].secondsToWin));
  RecordProperty("lanes", kLanes);
  RecordProperty("outboxRows", int(written.size()));
}

}  // namespace
}  // namespace swell
