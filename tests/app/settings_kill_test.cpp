// The settings file under SIGKILL: swell-sim writes one key many times through the settings store
// (one `--set` per write, the path every save takes) and is killed at a random moment, 1,000 times
// over. After every kill the file must still read as settings holding the value from before the
// run or one of the values it was writing: never missing, never broken, never set aside as
// corrupt by the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets.h"
#include "engine/json.h"
#include "support/test_engine.h"

extern char** environ;

namespace swell {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 1000;
constexpr int kLanes = 8;           // data folders killed in parallel, to keep the test short
constexpr int kWritesPerRun = 400;  // about 0.2 s of back-to-back saves on an ext4 disk

struct Counts {
  int kills = 0, finished = 0, oldSeen = 0, newSeen = 0, broken = 0;
  std::string firstBroken;
};

pid_t spawnSim(const fs::path& dataDir, int from) {
  std::vector<std::string> args = {SWELL_SIM_BINARY, "--quiet",       "--frames", "1",
                                   "--data-dir",     dataDir.string()};
  for (int i = 1; i <= kWritesPerRun; ++i) {
    args.push_back("--set");
    args.push_back("KillCounter=" + std::to_string(from + i));
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// The counter in the settings file, or -1 with `why` when the file is not sound settings.
int readCounter(const fs::path& dir, std::string& why) {
  std::error_code ec;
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
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 250000);
  std::string why;
  // A first run to the end makes the file every later run starts from.
  pid_t pid = spawnSim(dir, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  int old = readCounter(dir, why);
  if (old != kWritesPerRun) {
    counts.broken++;
    counts.firstBroken = "the first run left " + why;
    return;
  }
  // Only runs the signal stopped count as kills; a run that ended first is checked all the same.
  for (int run = 0; counts.kills < kills && run < 2 * kills; ++run) {
    pid = spawnSim(dir, old);
    if (pid < 0) {
      counts.broken++;
      counts.firstBroken = "swell-sim could not be started";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
      counts.kills++;
    else
      counts.finished++;
    int now = readCounter(dir, why);
    if (now == old) {
      counts.oldSeen++;
    } else if (now > old && now <= old + kWritesPerRun) {
      counts.newSeen++;
      old = now;
    } else {
      counts.broken++;
      if (counts.firstBroken.empty())
        counts.firstBroken =
            now < 0 ? why
                    : "the counter went from " + std::to_string(old) + " to " + std::to_string(now);
      return;  // the lane's file is no longer a known value
    }
  }
}

TEST(SettingsKill, EveryKillLeavesTheOldOrANewValue) {
  test::TempDir root;
  std::vector<Counts> lanes(kLanes);
  std::vector<std::thread> threads;
  for (int l = 0; l < kLanes; ++l) {
    fs::path dir = root.path / ("lane" + std::to_string(l));
    fs::create_directories(dir);
    threads.emplace_back(killLane, dir, kKills / kLanes, 17u + unsigned(l),
                         std::ref(lanes[size_t(l)]));
  }
  for (auto& t : threads) t.join();
  Counts total;
  for (const Counts& c : lanes) {
    total.kills += c.kills;
    total.finished += c.finished;
    total.oldSeen += c.oldSeen;
    total.newSeen += c.newSeen;
    total.broken += c.broken;
    if (total.firstBroken.empty()) total.firstBroken = c.firstBroken;
  }
  std::printf(
      "settings kill: %d kills (and %d runs that ended first), old value %d, new value %d, broken "
      "%d\n",
      total.kills, total.finished, total.oldSeen, total.newSeen, total.broken);
  EXPECT_EQ(total.broken, 0) << total.firstBroken;
  EXPECT_EQ(total.kills, kKills);
  // Kills that all land before or after the writes would prove nothing.
  EXPECT_GT(total.newSeen - total.finished, kKills / 4);
  EXPECT_GT(total.oldSeen, 0);
}

}  // namespace
}  // namespace swell
