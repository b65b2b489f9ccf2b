// The settings file under SIGKILL: swell-sim writes one key many times through the settings store
// (one `--set` per write, the path every save takes) and is killed at a random moment, 1,000 times
// over (100 under sanitizers). After every kill the file must still read as settings holding the
// value from before the run or one of the values it was writing: never missing, never broken, never
// set aside as corrupt by the next start. A value read from the file before a kill is never lost to
// it: the file after the kill holds that value or a later one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/data/assets.h"
#include "engine/reflection/json.h"
#include "support/kill_lane.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

constexpr int kWritesPerRun = 400;  // about 0.2 s of back-to-back saves on an ext4 disk

struct Counts {
  int kills = 0, finished = 0, oldSeen = 0, newSeen = 0, midWrites = 0, broken = 0;
  std::string firstBroken;
};

std::vector<std::string> simArgs(const fs::path& dataDir, int from) {
  std::vector<std::string> args = {SWELL_SIM_BINARY, "--quiet",       "--frames", "1",
                                   "--data-dir",     dataDir.string()};
  for (int i = 1; i <= kWritesPerRun; ++i) {
    args.push_back("--set");
    args.push_back("KillCounter=" + std::to_string(from + i));
  }
  return args;
}

/// The counter in the settings file, or -1 with `why` when the file is not sound settings (or,
/// with `asideToo`, when a start has set a file aside as corrupt).
int readCounter(const fs::path& dir, std::string& why, bool asideToo = true) {
  std::error_code ec;
  if (asideToo)
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().filename().string().find(".corrupt") != std::string::npos) {
        why = "a start set the file aside as " + e.path().filename().string();
        return -1;
      }
  std::string text, where, what;
  Json j;
  if (!readFile(dir / "settings.json", text)) {
    why = "settings.json is missing";
    return -1;
  }
  if (!parseJsonStrict(text, j, where, what) || !j.is_object() || !j.contains("KillCounter") ||
      !j["KillCounter"].is_number_integer()) {
    why = "settings.json reads \"" + text + "\"";
    return -1;
  }
  return j["KillCounter"].get<int>();
}

void killLane(const fs::path& dir, int kills, unsigned seed, Counts& counts) {
  std::string why;
  // A first run to the end makes the file every later run starts from, and shows how long the
  // start-up and the writes take here. Its one mark: the file holds a value the run wrote.
  test::KillLane killer(1, seed);
  int old = 0, latest = 0;
  std::string brokenWhileRunning;
  auto progress = [&] {
    std::string unsound;
    int now = readCounter(dir, unsound, false);
    // Once the file exists, a reader never finds it broken, not even in the middle of a write.
    if (now < 0 && old > 0 && brokenWhileRunning.empty()) brokenWhileRunning = unsound;
    latest = std::max(latest, now);
    return now > old ? 1 : 0;
  };
  if (!killer.calibrate(simArgs(dir, 0), progress, test::KillLane::End::ByItself, why) ||
      (old = readCounter(dir, why)) != kWritesPerRun) {
    counts.broken++;
    counts.firstBroken = "the first run: " + why;
    return;
  }
  // Only runs the signal stopped count as kills; a run that ended first is checked all the same.
  for (int run = 0; counts.kills < kills && run < 2 * kills; ++run) {
    latest = old;
    test::KillLane::Run r = killer.killOne(simArgs(dir, old), progress);
    if (!r.error.empty() || (!r.killed && r.status != 0)) {
      counts.broken++;
      counts.firstBroken =
          r.error.empty() ? "a run ended with status " + std::to_string(r.status) : r.error;
      return;
    }
    r.killed ? counts.kills++ : counts.finished++;
    int now = readCounter(dir, why);
    if (!brokenWhileRunning.empty()) {
      counts.broken++;
      counts.firstBroken = "while a run wrote: " + brokenWhileRunning;
      return;
    }
    if (now == old && latest == old) {
      counts.oldSeen++;
    } else if (now >= latest && now > old && now <= old + kWritesPerRun) {
      counts.newSeen++;
      if (now < old + kWritesPerRun) counts.midWrites++;
      old = now;
    } else {
      counts.broken++;
      if (counts.firstBroken.empty())
        counts.firstBroken = now < 0 ? why
                                     : "the counter went from " + std::to_string(old) + " to " +
                                           std::to_string(now) + ", after " +
                                           std::to_string(latest) + " was read before the kill";
      return;  // the lane's file is no longer a known value
    }
  }
}

TEST(SettingsKill, EveryKillLeavesTheOldOrANewValue) {
  const int kKills = test::repeatCount(1000, 100);
  // The runs mostly wait for the disk, so even a machine with few cores keeps eight of them going.
  const int kLanes = std::max(8, test::spareCores(16));
  test::TempDir root;
  std::vector<Counts> lanes(static_cast<size_t>(kLanes));
  std::vector<std::thread> threads;
  for (int l = 0; l < kLanes; ++l) {
    fs::path dir = root.path / ("lane" + std::to_string(l));
    fs::create_directories(dir);
    int share = kKills / kLanes + (l < kKills % kLanes ? 1 : 0);
    threads.emplace_back(killLane, dir, share, 17u + unsigned(l), std::ref(lanes[size_t(l)]));
  }
  for (auto& t : threads) t.join();
  Counts total;
  for (const Counts& c : lanes) {
    total.kills += c.kills;
    total.finished += c.finished;
    total.oldSeen += c.oldSeen;
    total.newSeen += c.newSeen;
    total.midWrites += c.midWrites;
    total.broken += c.broken;
    if (total.firstBroken.empty()) total.firstBroken = c.firstBroken;
  }
  std::printf(
      "settings kill: %d kills in %d lanes (and %d runs that ended first), old value %d, new value "
      "%d (%d in the middle of the writes), broken %d\n",
      total.kills, kLanes, total.finished, total.oldSeen, total.newSeen, total.midWrites,
      total.broken);
  EXPECT_EQ(total.broken, 0) << total.firstBroken;
  EXPECT_EQ(total.kills, kKills);
  // Kills that all land before or after the writes would prove nothing.
  EXPECT_GT(total.midWrites, 0);
  EXPECT_GT(total.oldSeen, 0);
}

}  // namespace
}  // namespace swell
