// The device's install id: made once from the OS's random source and kept, made again from a
// file that does not hold one without touching the settings beside it, and sent in every
// batch's envelope, rows from before it included, so the collector counts one device.
#include "engine/analytics/install_id.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "collector_server.h"
#include "engine/analytics/analytics_outbox.h"
#include "engine/analytics/analytics_uploader.h"
#include "engine/util/log.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the comparison byte for byte, trailing newline included. A file that cannot be
// opened reads as an empty string, so the check on the contents fails instead of throwing.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InstallId, IsMadeOnceAndKeptAndMadeAgainFromAFileThatHoldsNone) {
  test::TempDir dir;
  Log log;
  log.setEcho(false);
  std::string id = installIdIn(dir.path, log);
  EXPECT_TRUE(isInstallId(id)) << id;
  EXPECT_EQ(read(dir.path / kInstallIdFile), id + "\n");
  EXPECT_EQ(installIdIn(dir.path, log), id);
  // Neither making the first id nor reading it back logs anything: a file that is simply absent is
  // not reported, unlike the damaged ones below.
  EXPECT_TRUE(log.lines().empty());

  std::set<std::string> ids{id};
  for (int i = 0; i < 50; ++i) ids.insert(newInstallId());
  EXPECT_EQ(ids.size(), 51u);

  std::ofstream(dir.path / "settings.json") << R"({"CurrentLevel": 7})"
                                            << "\n";
  // Each text breaks one rule: empty, not an id at all, one character short, far too long, and 32
  // hex digits that fail only because they are upper case.
  const std::string damaged[] = {"", "xyz\n", id.substr(1) + "\n", std::string(5000, 'a'),
                                 "0123456789ABCDEF0123456789ABCDEF\n"};
  for (auto& text : damaged) {
    std::ofstream(dir.path / kInstallIdFile, std::ios::binary) << text;
    // Cleared each round, so the single line expected below covers both calls: the first reports
    // the damaged file, the second finds the new id and stays silent.
    log.clear();
    std::string made = installIdIn(dir.path, log);
    EXPECT_TRUE(isInstallId(made));
    EXPECT_FALSE(ids.count(made));
    EXPECT_EQ(installIdIn(dir.path, log), made);  // and kept
    ASSERT_EQ(log.lines().size(), 1u) << text;
    EXPECT_EQ(log.lines()[0], "analytics: " + (dir.path / kInstallIdFile).string() +
                                  ": not an install id; a new one is made (the collector sees "
                                  "a new device)");
  }
  EXPECT_EQ(read(dir.path / "settings.json"), "{\"CurrentLevel\": 7}\n");
  EXPECT_FALSE(fs::exists(dir.path / (std::string(kInstallIdFile) + ".tmp")));
}

TEST(InstallId, GoesInEveryEnvelopeWithRowsWrittenBeforeItAndCountsOneDevice) {
  test::TempDir dir;
  {
    AnalyticsOutbox outbox(dir.path);
    ASSERT_TRUE(outbox.open()) << outbox.error();
    // The levels come out as 0, 1, 0, so level 0 is started twice and level 1 once.
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(outbox.append("social", "level_started", {{"fb_level", i % 2}}));
  }
  std::string error;
  auto store = collector::EventStore::open(dir.path / "c.db", error);
  ASSERT_TRUE(store) << error;
  collector::CollectorServer server(*store);
  // Port 0 lets the system choose a free one, so the URL below can only be built from
  // server.port() after the bind.
  ASSERT_TRUE(server.bind("127.0.0.1", 0, error)) << error;
  std::thread serving([&] { server.run(); });
  const std::string id = "00112233445566778899aabbccddeeff";
  {
    AnalyticsUploader up({dir.path / AnalyticsOutbox::kFileName,
                          "http://127.0.0.1:" + std::to_string(server.port()), 2.0, id});
    ASSERT_TRUE(test::eventually([&] { return up.stats().rowsSent == 3; }));
  }
  // Stopping makes run() return and the join waits for it, so the serving thread is finished
  // before the summary is read.
  server.stop();
  serving.join();
  collector::Summary s;
  ASSERT_TRUE(store->summary(s, error)) << error;
  EXPECT_EQ(s.devices, 1);
  EXPECT_EQ(s.anonymousEvents, 0);
  ASSERT_EQ(s.levels.size(), 2u);
  EXPECT_EQ(s.levels[0].started, 2);
  // Two starts of level 0 but one device: the id came with the envelope, not with the rows, which
  // were stored before any id was given.
  EXPECT_EQ(s.levels[0].startedDevices, 1);
}

}  // namespace
}  // namespace swell
