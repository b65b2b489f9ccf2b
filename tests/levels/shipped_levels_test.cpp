// Every shipped level, played in the headless game with its solution, is won; left alone for
// ten seconds, it is not. The demonstration levels play themselves through physics alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/data/assets.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// The level manager's fields after `frames` frames of level `level`, played with `input`.
Json playLevel(int level, const std::string& input, int frames) {
  std::vector<std::string> args = {"--quiet",
                                   "--frames",
                                   std::to_string(frames),
                                   "--set",
                                   "CurrentLevel=" + std::to_string(level),
                                   "--dump",
                                   "-"};
  if (!input.empty()) args.insert(args.end(), {"--input", input});
  test::SimRun r = test::runSim(args);
  EXPECT_EQ(r.status, 0) << r.err;
  Json d = r.dumps();
  Json out = r.field("LevelsManager", "currentLevel").is_null() ? Json() : Json::object();
  if (out.is_object()) {
    out["currentLevel"] = r.field("LevelsManager", "currentLevel");
    out["gameState"] = r.field("LevelsManager", "gameState");
    out["time"] = d.back()["time"];
    out["last"] = d.back();
  }
  return out;
}

/// Every object of a snapshot, depth first.
void forEachObject(const Json& objects, const std::function<void(const Json&)>& f) {
  for (const Json& o : objects) {
    f(o);
    if (o.contains("children")) forEachObject(o["children"], f);
  }
}

/// What a player sees of a win a few seconds on: the banner shown, the chime played once, and
/// every goal sign faded out.
void expectWinEffectsPlayed(const Json& snapshot) {
  int banners = 0, signs = 0, chimes = 0;
  forEachObject(snapshot["objects"], [&](const Json& o) {
    std::string path = o["path"];
    if (path.ends_with("/Win Banner/Well Done")) {
      ++banners;
      EXPECT_TRUE(o["activeInHierarchy"].get<bool>()) << path;
    }
    if (o["name"].get<std::string>().starts_with("Goal Marker")) {
      ++signs;
      for (const Json& c : o["components"])
        if (c["type"] == "SpriteRenderer") {
          EXPECT_LE(c["fields"]["color"][3].get<double>(), 0.0) << path;
          EXPECT_EQ(c["fields"]["sprite"], "sprites/check.png") << path;
        }
    }
  });
  for (const Json& s : snapshot["sounds"])
    if (s.value("clip", "") == "sounds/win.wav") ++chimes;
  EXPECT_EQ(banners, 1);
  EXPECT_GE(signs, 1);
  EXPECT_EQ(chimes, 1);
}

class ShippedLevel : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevel, IsWonWithItsSolutionAndNotWithoutInput) {
  int n = GetParam();
  fs::path solution = test::shippedScript(n);
  ASSERT_TRUE(fs::exists(solution)) << solution;

  Json won = playLevel(n, solution.string(), 600);
  EXPECT_EQ(won["currentLevel"], n);
  EXPECT_EQ(won["gameState"], "Win");
  if (won.is_object()) expectWinEffectsPlayed(won["last"]);

  // Left alone for ten seconds (at the game's 60 frames a second) a level is never won; its lose
  // rules may end it.
  Json idle = playLevel(n, "", 600);
  EXPECT_EQ(idle["currentLevel"], n);
  EXPECT_NE(idle["gameState"], "Win");
  EXPECT_NEAR(idle["time"].get<double>(), 10.0, 0.05);
}

// Each level's losing play (a hold too short to solve it, or one that grows too far) ends in the
// lose outcome, by one of the level's rules, and the lose panel shows.
TEST_P(ShippedLevel, IsLostWithItsLosingScript) {
  int n = GetParam();
  fs::path script = test::shippedScript(n, "lose");
  ASSERT_TRUE(fs::exists(script)) << script;
  test::SimRun r =
      test::runSim({"--quiet", "--frames", "900", "--set", "CurrentLevel=" + std::to_string(n),
                    "--input", script.string(), "--dump", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.field("LevelsManager", "currentLevel"), n);
  EXPECT_EQ(r.field("LevelsManager", "gameState"), "Lose");
  EXPECT_EQ(r.field("LosePanel", "shown"), true);
  int losses = 0;
  const Json d = r.dumps();
  for (const Json& line : d.back()["log"])
    if (line.get<std::string>().find(": level lost: ") != std::string::npos) ++losses;
  EXPECT_EQ(losses, 1);
}

INSTANTIATE_TEST_SUITE_P(AllShipped, ShippedLevel,
                         ::testing::Range(1, test::shippedLevelCount() + 1));

/// Ten seconds of level `level` played with the input events `events` (a JSON array).
test::SimRun playEvents(int level, const std::string& events) {
  test::TempDir dir;
  fs::path script =
      test::writeFile(dir.path, "events.json", std::string(R"({"events": )") + events + "}");
  return test::runSim({"--quiet", "--frames", "600", "--set",
                       "CurrentLevel=" + std::to_string(level), "--input", script.string(),
                       "--dump", "-"});
}

// The fight levels are lost by the near misses their solutions avoid: growth that is enough for
// the first enemy only, growth begun too late to punch the enemy down before the trapdoor opens, a
// runner grown too tall for the gate before it crosses. Each counts the enemies it beat, and the
// runner's death loses the level.
TEST(FightLevels, NearMissesBeatFewerEnemiesThanTheLevelHolds) {
  struct Case {
    const char* file;
    const char* script;
    int enemiesDown;
  };
  const Case cases[] = {
      // Grown past the first enemy but not the second, which wears it down.
      {"level_28",
       R"([{"frame": 2, "pointer": "down", "at": [257, 544]}, {"frame": 28, "pointer": "up"}])", 1},
      // Grown past the enemy, but late: the ball opens the trapdoor before it is punched down.
      {"level_27",
       R"([{"frame": 150, "pointer": "down", "at": [511, 777]}, {"frame": 200, "pointer": "up"}])",
       0},
      // Grown at once to kick: the first enemy falls, the plank under the gate drops the runner.
      {"level_29",
       R"([{"frame": 2, "pointer": "down", "at": [159, 770]}, {"frame": 57, "pointer": "up"}])", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::SimRun r = playEvents(test::levelNumber(c.file), c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Lose");
    EXPECT_EQ(r.field("Level", "count"), c.enemiesDown);
    EXPECT_EQ(r.field("Player", "isDead"), true);
  }
}

/// The component `type` of the object at `path` in a snapshot, or null.
Json componentAt(const Json& snapshot, const std::string& path, const std::string& type) {
  Json found;
  forEachObject(snapshot["objects"], [&](const Json& o) {
    if (o["path"] == path)
      for (const Json& c : o["components"])
        if (c["type"] == type && found.is_null()) found = c["fields"];
  });
  return found;
}

/// Level `level`'s solution, its frames moved to `fps` frames a second.
std::string solutionAt(int level, double fps) {
  std::string text;
  EXPECT_TRUE(readFile(test::shippedScript(level), text));
  Json script = Json::parse(text);
  for (Json& e : script["events"])
    e["frame"] = std::max(1L, std::lround(e["frame"].get<double>() * fps / 60.0));
  return script["events"].dump();
}

// Level 27 is won with its solution, and then the rolling ball opens the trapdoor under the runner,
// which is told to die 0.6 s later. A won level keeps its runner at every frame rate, whether or
// not a physics step falls between that order and the runner's next frame.
TEST(FightLevels, TheTrapdoorLevelKeepsItsRunnerAfterTheWinAtAnyFrameRate) {
  const int n = test::levelNumber("level_27");
  for (int fps : {30, 60, 144}) {
    SCOPED_TRACE(testing::Message() << fps << " frames a second");
    test::TempDir dir;
    fs::path script =
        test::writeFile(dir.path, "events.json", R"({"events": )" + solutionAt(n, fps) + "}");
    test::SimRun r = test::runSim(
        {"--quiet", "--fps", std::to_string(fps), "--frames", std::to_string(10 * fps), "--set",
         "CurrentLevel=" + std::to_string(n), "--input", script.string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
    Json trapdoor =
        componentAt(r.dumps().back(), "Level " + std::to_string(n) + "/Trapdoor", "Rigidbody");
    EXPECT_EQ(trapdoor["constraints"], 0);  // opened, so the order to die was given
    EXPECT_EQ(r.field("Player", "isDead"), false);
    EXPECT_EQ(r.field("Player", "playerState"), "Win");
  }
}

// A runner grown on and on at the fight gets too heavy for the floor it fights on (a plank, or the
// trapdoor in level 27): the floor gives way and the runner's fall loses the level, whatever the
// punches would have done.
TEST(FightLevels, ARunnerGrownOnAtTheFightFallsThroughTheFloorItFightsOn) {
  struct Case {
    const char* file;
    const char* floor;
  };
  for (const Case& c : {Case{"level_26", "Fight Plank"}, Case{"level_27", "Trapdoor"},
                        Case{"level_30", "Fight Plank"}}) {
    SCOPED_TRACE(c.file);
    const int n = test::levelNumber(c.file);
    std::string script;
    ASSERT_TRUE(readFile(test::shippedScript(n, "lose"), script));
    test::SimRun r = playEvents(n, Json::parse(script)["events"].dump());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Lose");
    const Json last = r.dumps().back();
    std::vector<std::string> losses;
    for (const Json& line : last["log"])
      if (line.get<std::string>().find(": level lost: ") != std::string::npos)
        losses.push_back(line);
    EXPECT_EQ(losses, std::vector<std::string>{"Level " + std::to_string(n) +
                                               ": level lost: Runner fell below the level"});
    Json floor = componentAt(last, "Level " + std::to_string(n) + "/" + c.floor, "Rigidbody");
    ASSERT_FALSE(floor.is_null());
    EXPECT_EQ(floor["isKinematic"], false);
    EXPECT_EQ(floor["constraints"], 0);
  }
}

// A next-level or restart call is handled where a click on the win menu would be, after the
// frame's physics: the level being left is never stepped with the new one, so its bodies do not
// fill the new level's goals, open its trapdoor or report a win for it. Each call falls in a frame
// with a physics step (at 60 frames a second, 5 frames in 6 have one), after the level was won.
TEST(LevelCalls, ALevelLoadedByACallStartsUntouchedByTheOneItReplaces) {
  struct Case {
    int level;
    const char* call;
    int loaded;
  };
  const Case cases[] = {{3, "UIManager.NextLevel", 4},      {10, "UIManager.NextLevel", 11},
                        {19, "UIManager.NextLevel", 20},    {20, "UIManager.NextLevel", 21},
                        {12, "UIManager.RestartLevel", 12}, {17, "UIManager.RestartLevel", 17}};
  constexpr int kCallFrame = 560;  // every solution has won by then
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.call);
    Json events = Json::parse(solutionAt(c.level, 60));
    events.push_back({{"frame", kCallFrame}, {"call", c.call}});
    test::TempDir dir;
    fs::path script = test::writeFile(dir.path, "events.json", Json{{"events", events}}.dump());
    test::SimRun r = test::runSim({"--quiet", "--frames", std::to_string(kCallFrame + 10), "--set",
                                   "CurrentLevel=" + std::to_string(c.level), "--input",
                                   script.string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json last = r.dumps().back();
    EXPECT_EQ(r.field("LevelsManager", "currentLevel"), c.loaded);
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Playing");
    // One win reported, the solution's; the new level's start after it.
    std::vector<Json> wins, starts;
    for (const Json& e : last["analytics"]) {
      if (e.value("name", "") == "fb_mobile_level_achieved")
        wins.push_back(e["params"]["fb_level"]);
      if (e.value("name", "") == "level_started") starts.push_back(e["params"]["fb_level"]);
    }
    EXPECT_EQ(wins, std::vector<Json>{c.level});
    EXPECT_EQ(starts, (std::vector<Json>{c.level, c.loaded}));
    // Every platform of the new level is still held, and no ball has been thrown.
    forEachObject(last["objects"], [&](const Json& o) {
      for (const Json& comp : o["components"]) {
        const Json& f = comp["fields"];
        if (comp["type"] == "PlatformTrigger" && f["rigidType"] == "kinematic") {
          EXPECT_EQ(componentAt(last, f["platform"]["path"], "Rigidbody")["isKinematic"], true)
              << f["platform"]["path"];
        }
        if (comp["type"] == "BasketBall") {
          EXPECT_EQ(f["launched"], false) << o["path"];
        }
      }
    });
  }
}

// The brawl levels are lost by the near misses their solutions avoid: a brawler grown but still
// smaller than the enemy is worn down without landing a blow; one grown before it has passed under
// the spiked bar is knocked out by the bar. Either way the enemy keeps the health it had.
TEST(BrawlLevels, NearMissesLeaveTheEnemyUnhurt) {
  struct Case {
    const char* file;
    const char* script;
    int enemyHealth;
  };
  const Case cases[] = {
      // Grown to about 1.4 against an enemy of 1.7.
      {"level_33",
       R"([{"frame": 20, "pointer": "down", "at": [441, 412]}, {"frame": 55, "pointer": "up"}])",
       4},
      // Grown at the start, under the bar.
      {"level_34",
       R"([{"frame": 1, "pointer": "down", "at": [232, 412]}, {"frame": 40, "pointer": "up"}])", 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::SimRun r = playEvents(test::levelNumber(c.file), c.script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Lose");
    EXPECT_EQ(r.field("HyperCasualController", "isDead"), true);
    EXPECT_EQ(r.field("Enemies", "health"), c.enemyHealth);
  }
}

TEST(DemoLevels, WinOrStayInPlayThroughPhysicsAlone) {
  struct Case {
    const char* file;
    std::vector<bool> zonesAtOneSecond;
    const char* outcomeAtOneSecond;
    const char* outcomeAtThree;
  };
  const Case cases[] = {
      {"falling_crate.json", {true}, "Win", "Win"},
      {"two_zones.json", {true, false}, "Playing", "Win"},  // the second crate is still falling
      {"wrong_tag.json", {false}, "Playing", "Playing"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path level = fs::path(SWELL_ASSETS_DIR) / "levels" / "demo" / c.file;
    test::SimRun r = test::runSim({"--level-file", level.string(), "--frames", "180", "--dump", "-",
                                   "--dump-at", "60", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json d = r.dumps();
    std::vector<bool> zones;
    std::string outcome;
    for (auto& o : d[0]["objects"])
      for (auto& comp : o["components"]) {
        if (comp["type"] == "CheckBox") zones.push_back(comp["fields"]["isTrigger"]);
        if (comp["type"] == "LevelsManager") outcome = comp["fields"]["gameState"];
      }
    EXPECT_EQ(zones, c.zonesAtOneSecond);
    EXPECT_EQ(outcome, c.outcomeAtOneSecond);
    EXPECT_EQ(r.field("LevelsManager", "gameState"), c.outcomeAtThree);
  }
}

// A solution names the phone screen it was written for; played on a screen half its size or on a
// wider one, its presses land on what they aimed at there, and the level is won. Level 25 is laid
// out in pixels and scales by its own rule; the others keep their camera's vertical view.
class ShippedSolution : public ::testing::TestWithParam<int> {};

TEST_P(ShippedSolution, WinsOnEveryScreen) {
  int n = GetParam();
  fs::path solution = test::shippedScript(n);
  for (const char* screen : {"1080x2340", "540x1170", "1080x1920"}) {
    SCOPED_TRACE(screen);
    test::SimRun r = test::runSim({"--quiet", "--frames", "600", "--screen", screen, "--set",
                                   "CurrentLevel=" + std::to_string(n), "--input",
                                   solution.string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "currentLevel"), n);
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
  }
}

// A level is a puzzle, not a coin toss: its solution still wins with every event a frame early or
// late. A layout whose outcome flips with one frame (a puck on a chaotic path) cannot be learned.
TEST_P(ShippedSolution, StillWinsAFrameEarlierOrLater) {
  int n = GetParam();
  std::string text;
  ASSERT_TRUE(readFile(test::shippedScript(n), text));
  for (int shift : {-1, 1}) {
    SCOPED_TRACE(testing::Message() << "every event moved by " << shift << " frame");
    Json script = Json::parse(text);
    for (Json& e : script["events"]) e["frame"] = std::max(1, e["frame"].get<int>() + shift);
    test::TempDir dir;
    fs::path moved = test::writeFile(dir.path, "moved.json", script.dump());
    test::SimRun r =
        test::runSim({"--quiet", "--frames", "660", "--set", "CurrentLevel=" + std::to_string(n),
                      "--input", moved.string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
  }
}

INSTANTIATE_TEST_SUITE_P(AllShipped, ShippedSolution,
                         ::testing::Range(1, test::shippedLevelCount() + 1));

// A script that names no screen is in pixels of the run's own: level 25's solution, halved by
// hand, wins in the game's default window (half the phone's size).
TEST(CrosshairLevel, AScriptWithoutAScreenIsInThePixelsOfTheRun) {
  fs::path solution =
      fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / "level_25.solution.json";
  std::string text;
  ASSERT_TRUE(readFile(solution, text));
  Json script = Json::parse(text);
  script.erase("screen");
  for (auto& e : script["events"])
    if (e.contains("at")) e["at"] = {e["at"][0].get<double>() / 2, e["at"][1].get<double>() / 2};
  test::TempDir dir;
  fs::path halved = test::writeFile(dir.path, "halved.json", script.dump());
  test::SimRun r = test::runSim({"--quiet", "--frames", "600", "--screen", "540x1170", "--set",
                                 "CurrentLevel=" + std::to_string(test::levelNumber("level_25")),
                                 "--input", halved.string(), "--dump", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
}

// Level 9 asks for a ball grown enough to ride its rails and small enough to pass under the low
// bar before the figure. Whenever the press starts, a ball in between knocks the figure over; a
// press too short for the rails, or long enough for the bar to stop the ball, does not, and once
// all is still the level is lost.
TEST(CharacterLevels, TheRailsLevelIsWonByABallThatRidesTheRailsAndPassesUnderTheBar) {
  struct Case {
    int start, hold;
    bool won;
  };
  const Case cases[] = {{30, 10, false}, {30, 15, false}, {27, 20, true},   {30, 40, true},
                        {29, 50, true},  {31, 70, false}, {36, 120, false}, {30, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "press at " << c.start << " for " << c.hold);
    test::SimRun r =
        playEvents(test::levelNumber("level_09"), R"([{"frame": )" + std::to_string(c.start) +
                                                      R"(, "pointer": "down", "at": [540, 1262]},
               {"frame": )" + std::to_string(c.start + c.hold) +
                                                      R"(, "pointer": "up"}])");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), c.won ? "Win" : "Lose");
  }
}

}  // namespace
}  // namespace swell
