// The class-wide state of the game's classes in swell-sim's dumps.
#include <gtest/gtest.h>

#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

// Plays level 1 to its win with the level's solution script and compares the class-wide values in
// two dumps, one taken early and one at the end. keys() lists an object's member names in
// iteration order, so comparing its result with a vector pins both the names and their order: a
// static that is added, dropped or moved fails the test.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

TEST(SwellSimStatics, AWonLevelCountsOneGameAndEveryManagerIsItsClassInstance) {
  test::TempDir data;
  fs::path solution =
      fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / "level_01.solution.json";
  // The dump asked for at frame 10 comes on top of the one at the last frame, 260, hence the two
  // dumps expected below. CurrentLevel has to match the level the solution script was written for.
  test::SimRun r = test::runSim({"--quiet", "--frames", "260", "--set", "CurrentLevel=1", "--input",
                                 solution.string(), "--dump", "-", "--dump-at", "10", "--data-dir",
                                 data.path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.field("LevelsManager", "gameState"), "Win");
  Json d = r.dumps();
  ASSERT_EQ(d.size(), 2u);
  const Json& playing = d[0]["statics"];
  const Json& won = d[1]["statics"];
  EXPECT_EQ(playing["GameManager"]["GameCount"], 0);
  EXPECT_EQ(won["GameManager"]["GameCount"], 1);

  EXPECT_EQ(keys(won), (std::vector<std::string>{"AnalyticsManager", "EnlargeLight", "GameManager",
                                                 "LevelsManager", "PlatformTrigger", "SoundManager",
                                                 "UIManager"}));
  EXPECT_EQ(keys(won["GameManager"]),
            (std::vector<std::string>{"Instance", "GameStateChanged", "LoadLevelCompleted",
                                      "LevelStarted", "LevelFinished", "GameCount"}));
  EXPECT_EQ(keys(won["SoundManager"]),
            (std::vector<std::string>{"Instance", "MusicStatusChanged", "SoundStatusChanged"}));
  // Pairs a class with the path of the object expected to hold its instance. PlatformTrigger has
  // no row, as only its event is checked, at the end.
  const std::pair<const char*, const char*> instances[] = {
      {"AnalyticsManager", "Analytics"}, {"EnlargeLight", "Beam"},
      {"GameManager", "Game Manager"},   {"LevelsManager", "Levels Manager"},
      {"SoundManager", "Sound Manager"}, {"UIManager", "UI Manager"}};
  for (auto& [type, path] : instances) {
    SCOPED_TRACE(type);
    EXPECT_EQ(won[type]["Instance"], (Json{{"path", path}, {"component", type}}));
  }
  for (const char* event : {"GameStateChanged", "LoadLevelCompleted"})
    EXPECT_EQ(won["GameManager"][event], (Json{{"subscribers", 0}})) << event;
  // The two analytics bridges.
  for (const char* event : {"LevelStarted", "LevelFinished"})
    EXPECT_EQ(won["GameManager"][event], (Json{{"subscribers", 1}})) << event;
  EXPECT_EQ(won["PlatformTrigger"]["triggered"], (Json{{"subscribers", 0}}));
}

}  // namespace
}  // namespace swell
