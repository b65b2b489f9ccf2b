// The analytics outbox through a thousand kills: swell-sim plays a level with a collector URL and
// is killed with SIGKILL at a random moment, again and again on one data folder. The outbox must
// stay a sound database, and once a last run has delivered what waits, the collector must hold
// exactly the outbox's events: none lost on the way, none counted twice.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/collector_process.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// The answer of one single-value query on the database at `file`, or "" when it fails.
std::string queryOne(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      if (auto* text = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(text);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

int summaryEvents(int port) {
  httplib::Client c("127.0.0.1", port);
  auto r = c.Get("/v1/summary");
  if (!r || r->status != 200) return -1;
  return Json::parse(r->body, nullptr, false).value("events", -1);
}

TEST(OutboxKills, AThousandKillsLoseNoEventAndDoubleNone) {
  test::TempDir dir;
  test::CollectorProcess collector({"--port", "0", "--db", (dir.path / "c.db").string()}, dir.path);
  ASSERT_GT(collector.port, 0) << collector.line;
  fs::path data = dir.path / "data";
  fs::create_directories(data);
  fs::path solution =
      fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / "level_01.solution.json";
  const std::vector<std::string> args = {"--quiet",         "--frames",       "1000000",
                                         "--set",           "CurrentLevel=1", "--input",
                                         solution.string(), "--data-dir",     data.string(),
                                         "--analytics-url", collector.url()};

  auto start = [&] {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(SWELL_SIM_BINARY)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  };
  auto killAndWait = [](pid_t pid) {
    ::kill(pid, SIGKILL);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return raw;
  };
  fs::path outbox = data / "analytics.db";
  const char* wonRows = "SELECT count(*) FROM events WHERE name = 'fb_mobile_level_achieved'";

  // How long a run takes to get to its win here (a build with sanitizers is slower): the kills
  // then fall anywhere from the start-up (the activation and the start being written) to well
  // past the win (the completion written, the uploader sending).
  auto began = std::chrono::steady_clock::now();
  pid_t first = start();
  ASSERT_GT(first, 0);
  while (queryOne(outbox, wonRows) != "1" &&
         std::chrono::steady_clock::now() - began < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto toWin = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);
  killAndWait(first);
  std::mt19937 random(17);
  std::uniform_int_distribution<int64_t> delayUs(0, toWin.count() * 3 / 2);
  int kills = 0;
  for (int attempt = 0; kills < 1000 && attempt < 1200; ++attempt) {
    pid_t pid = start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    int raw = killAndWait(pid);
    ASSERT_FALSE(WIFEXITED(raw) && WEXITSTATUS(raw) != 0) << "status " << WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) ++kills;
  }
  EXPECT_EQ(kills, 1000);

  EXPECT_EQ(queryOne(outbox, "PRAGMA integrity_check"), "ok");
  int rows = std::stoi(queryOne(outbox, "SELECT count(*) FROM events"));
  EXPECT_GT(rows, 1000);  // most runs got as far as writing their activation
  EXPECT_EQ(queryOne(outbox, "SELECT count(DISTINCT id) FROM events"), std::to_string(rows));
  std::string won = queryOne(outbox,
                             "SELECT count(*) FROM events WHERE name = "
                             "'fb_mobile_level_achieved'");
  RecordProperty("kills", kills);
  RecordProperty("outboxRows", rows);
  RecordProperty("runsThatWon", won);
  RecordProperty("usToWin", std::to_string(toWin.count()));

  // A last run that ends cleanly delivers what the killed ones left (and adds its own three).
  test::SimRun last =
      test::runSim({"--quiet", "--frames", "10", "--set", "CurrentLevel=2", "--data-dir",
                    data.string(), "--analytics-url", collector.url()});
  ASSERT_EQ(last.status, 0) << last.err;
  int expected = std::stoi(queryOne(outbox, "SELECT count(*) FROM events"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int held = summaryEvents(collector.port);
  while (held != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held = summaryEvents(collector.port);
  }
  EXPECT_EQ(held, expected);
}

}  // namespace
}  // namespace swell
