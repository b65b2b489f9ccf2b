// swell-solve finds winning scripts that swell-sim wins with, and refuses what it cannot solve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/solver.h"
#include "support/kill_lane.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

// Small levels, each won with one hold on its growable object, within a small budget; the script
// written wins when swell-sim plays it.
TEST(SwellSolve, WritesAScriptThatSwellSimWinsWith) {
  // Under sanitizers every play is several times slower, and one level shows what their checks
  // look at as well as three.
  const std::vector<int> levels = {1, 6, 9};
  for (int level : std::vector<int>(levels.begin(), levels.begin() + test::repeatCount(3, 1))) {
    SCOPED_TRACE(level);
    test::TempDir dir;
    fs::path script = dir.path / "won.json";
    test::SimRun solved =
        test::runBinary(SWELL_SOLVE_BINARY, {std::to_string(level), "--budget", "3000", "--plays",
                                             "10", "--jobs", "4", "--out", script.string()});
    ASSERT_EQ(solved.status, 0) << solved.out << solved.err;
    EXPECT_NE(solved.out.find("solution: 1 hold"), std::string::npos) << solved.out;
    EXPECT_NE(solved.out.find("random plays: "), std::string::npos) << solved.out;
    // Every shipped level can be lost (left alone, at the least), and the solver sees it.
    EXPECT_NE(solved.out.find("loss: possible"), std::string::npos) << solved.out;
    // Level 1 is the lesson of the hold, which any long hold wins; the others' ball grown on
    // for 5 s misses.
    EXPECT_EQ(solved.out.find("a 5 s hold wins") != std::string::npos, level == 1) << solved.out;
    test::SimRun r = test::runSim({"--quiet", "--frames", "600", "--set",
                                   "CurrentLevel=" + std::to_string(level), "--input",
                                   script.string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
  }
}

// A level that no play wins (nothing in it reacts to the beam) is reported unsolved, with status
// 1 and no script written.
TEST(SwellSolve, SaysSoWhenNoScriptWinsWithinTheBudget) {
  test::TempDir dir;
  fs::path level = fs::path(SWELL_ASSETS_DIR) / "levels" / "demo" / "wrong_tag.json";
  fs::path script = dir.path / "none.json";
  test::SimRun r = test::runBinary(
      SWELL_SOLVE_BINARY,
      {level.string(), "--budget", "60", "--plays", "4", "--jobs", "4", "--out", script.string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("no winning script found within the budget of 60 s"), std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(script));
  // The budget holds within a group of plays that begin alike, not only between groups: at most
  // one play a worker runs past it, besides the random plays it does not count.
  double played = 0.0;
  size_t at = r.out.find("plays: ", r.out.find("random plays: ") + 14);
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "plays: %lf s of play", &played), 1) << r.out;
  EXPECT_LE(played, 60 + 4 * 10 + 4 * 10) << r.out;
}

// A play forked from a shared opening ends exactly where the same play ends in a session loaded
// for it alone: same outcome, same frame, same final dump. The plans share openings in every way
// the tree parts them: the same press lifted at different frames, a second press after a first,
// a drag that moves while held, and one that wins (its play ends early).
TEST(SwellSolve, AForkedPlayEndsAsAFreshOneDoes) {
  SolveOptions o;
  o.level = 1;
  o.horizon = test::repeatCount(300, 200);
  o.jobs = 3;
  o.fingerprint = true;
  std::vector<Target> targets = {{"Level 1/Crate", Vec2(0.0f)}, {"", Vec2(540, 900)}};
  Hold dragged{0, 20, 80, {Vec2(300, 800), Vec2(700, 1200), Vec2(540, 1400)}, 25};
  std::vector<std::vector<Hold>> plans = {
      {{0, 2, 30}},
      {{0, 2, 45}},
      {{0, 2, 180}},
      {{1, 2, 30}},
      {{0, 2, 30}, {1, 60, 20}},
      {{0, 2, 30}, {0, 60, 20}},
      {dragged},
      {{0, 40, 20}},
      {},
  };
  int64_t forkedFrames = 0, freshFrames = 0;
  std::vector<PlayResult> forked = playAll(o, targets, plans, 0, forkedFrames);
  o.shareOpenings = false;
  std::vector<PlayResult> fresh = playAll(o, targets, plans, 0, freshFrames);
  ASSERT_EQ(forked.size(), plans.size());
  bool someWin = false;
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(forked[i].ran && fresh[i].ran);
    EXPECT_EQ(forked[i].won, fresh[i].won);
    EXPECT_EQ(forked[i].endFrame, fresh[i].endFrame);
    EXPECT_NE(fresh[i].fingerprint, 0u);
    EXPECT_EQ(forked[i].fingerprint, fresh[i].fingerprint);
    someWin = someWin || fresh[i].won;
  }
  EXPECT_TRUE(someWin);  // the early end is among what is compared
  EXPECT_EQ(forkedFrames, freshFrames);
  // The plays that part must differ, or the comparison shows nothing.
  EXPECT_NE(fresh[0].fingerprint, fresh[1].fingerprint);
  EXPECT_NE(fresh[0].fingerprint, fresh[6].fingerprint);
}

// A push steers from what it sees each frame and keeps its stage (which waypoint it makes for)
// between frames: plays that part after the stage has moved on, forked there, end as fresh ones.
TEST(SwellSolve, AForkedPushEndsAsAFreshOneDoes) {
  SolveOptions o;
  o.level = test::levelNumber("level_25");
  o.horizon = 400;
  o.jobs = 3;
  o.fingerprint = true;
  const std::string level = "Level " + std::to_string(o.level) + "/";
  Target push{level + "Pusher", Vec2(0.0f), level + "Puck", level + "Pocket", {{324, 1170}}};
  Target twice = push;
  twice.via.push_back({108, 1404});
  std::vector<Target> targets = {push, twice};
  std::vector<std::vector<Hold>> plans;
  for (int target : {0, 1})
    for (int frames : {150, 250, 398}) {
      Hold h{target, 2, frames};
      h.push = true;
      plans.push_back({h});
    }
  int64_t forkedFrames = 0, freshFrames = 0;
  std::vector<PlayResult> forked = playAll(o, targets, plans, 0, forkedFrames);
  o.shareOpenings = false;
  std::vector<PlayResult> fresh = playAll(o, targets, plans, 0, freshFrames);
  ASSERT_EQ(forked.size(), plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(forked[i].won, fresh[i].won);
    EXPECT_EQ(forked[i].endFrame, fresh[i].endFrame);
    EXPECT_EQ(forked[i].fingerprint, fresh[i].fingerprint);
  }
  EXPECT_TRUE(fresh[2].won);  // the push by one waypoint goes in
  EXPECT_NE(fresh[0].fingerprint, fresh[1].fingerprint);
  EXPECT_NE(fresh[1].fingerprint, fresh[4].fingerprint);  // the second waypoint steers elsewhere
}

// Every shipped level is won by the solver within its default budget, and is not won by chance:
// at most kChanceShare of the random plays (the README gives the model and the share) win it.
// One test a level, so that the suite spreads them over its jobs. It is a check of the levels,
// not of memory: under sanitizers, where it would take many minutes, the other solver tests
// stand for it.
class SwellSolveLevel : public testing::TestWithParam<int> {};

TEST_P(SwellSolveLevel, IsWonAndNotByChance) {
  constexpr double kChanceShare = 0.20;
  if (test::repeatCount(1, 0) == 0) GTEST_SKIP() << "a check of the levels, run in build";
  int level = GetParam();
  test::SimRun r =
      test::runBinary(SWELL_SOLVE_BINARY, {std::to_string(level), "--plays", "100", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  int won = -1, plays = -1;
  size_t at = r.out.find("random plays: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "random plays: %d of %d won", &won, &plays), 2);
  EXPECT_EQ(plays, 100);
  EXPECT_LE(won, kChanceShare * plays) << "won by chance:\n" << r.out;
}
INSTANTIATE_TEST_SUITE_P(Shipped, SwellSolveLevel,
                         testing::Range(1, test::shippedLevelCount() + 1));

// A level in screen pixels where a draggable object (it follows the crosshair) must push a loose
// body round ledges into its zone: named and tagged unlike any shipped level, so that the parts
// are found by their components. The solver pushes it by as many waypoints as the ledges ask for,
// the finger never faster than 20 px a frame, and swell-sim wins with the script on every screen.
TEST(SwellSolve, PushesALooseBodyRoundLedgesWithTheDraggableObject) {
  auto ledge = [](float x, float y) {
    return Json{{"name", "Ledge"},
                {"position", {x, y, 0}},
                {"scale", {700, 60, 60}},
                {"components", {{{"type", "BoxCollider"}}}}};
  };
  struct Case {
    const char* name;
    std::vector<Json> ledges;
    float holeX, holeY;
    size_t waypoints;
  };
  const Case cases[] = {
      {"one ledge", {ledge(350, 1200)}, 820, 1800, 1},
      {"a zigzag", {ledge(350, 900), ledge(730, 1500)}, 240, 1950, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json level = Json::parse(R"({
      "name": "Slide",
      "components": [
        {"type": "Level", "TriggerObject": true, "checkBoxes": [{"ref": "hole"}]},
        {"type": "PixelSpace", "fieldOfView": 40}
      ],
      "children": [
        {"name": "Floor Wall", "position": [540, 20, 0], "scale": [1080, 40, 60],
         "components": [{"type": "BoxCollider"}]},
        {"id": "hole", "name": "Hole", "position": [0, 0, 0], "scale": [360, 360, 20],
         "components": [{"type": "BoxCollider", "isTrigger": true},
                        {"type": "CheckBox", "usingTrigger": true, "objectWithTag": "Gem"}]},
        {"name": "Stone", "tag": "Gem", "position": [300, 500, 0], "scale": [120, 120, 120],
         "components": [{"type": "Rigidbody", "mass": 1, "drag": 4, "useGravity": false,
                         "constraints": 120}, {"type": "SphereCollider"}]},
        {"name": "Slider", "position": [540, 1170, 0], "scale": [160, 160, 100],
         "components": [{"type": "Box"}, {"type": "Rigidbody", "isKinematic": true},
                        {"type": "BoxCollider"}]}
      ]})");
    level["children"][1]["position"] = {c.holeX, c.holeY, 0};
    for (const Json& l : c.ledges) level["children"].push_back(l);
    test::TempDir dir;
    fs::path file = dir.path / "slide.json", script = dir.path / "pushed.json";
    std::ofstream(file) << level.dump();
    test::SimRun solved =
        test::runBinary(SWELL_SOLVE_BINARY,
                        {file.string(), "--plays", "10", "--jobs", "4", "--out", script.string()});
    ASSERT_EQ(solved.status, 0) << solved.out << solved.err;
    size_t at = solved.out.find("solution: 1 hold");
    ASSERT_NE(at, std::string::npos) << solved.out;
    std::string line = solved.out.substr(at, solved.out.find('\n', at) - at);
    EXPECT_NE(line.find("push Slide/Stone with Slide/Slider"), std::string::npos) << line;
    size_t by = 0;
    for (size_t k = line.find(" by point "); k != std::string::npos;
         k = line.find(" by point ", k + 1))
      ++by;
    EXPECT_EQ(by, c.waypoints) << line;

    std::ifstream in(script);
    Json events = Json::parse(in)["events"];
    ASSERT_GT(events.size(), 2u);
    for (size_t i = 1; i < events.size(); ++i) {
      const Json& a = events[i - 1];
      const Json& b = events[i];
      if (b["pointer"] != "move") continue;
      float dx = b["at"][0].get<float>() - a["at"][0].get<float>();
      float dy = b["at"][1].get<float>() - a["at"][1].get<float>();
      int frames = b["frame"].get<int>() - a["frame"].get<int>();
      EXPECT_LE(std::hypot(dx, dy), 20.0f * float(frames)) << b.dump();
    }
    for (const char* screen : {"1080x2340", "540x1170", "1080x1920"}) {
      test::SimRun r =
          test::runSim({"--quiet", "--frames", "600", "--level-file", file.string(), "--screen",
                        screen, "--input", script.string(), "--dump", "-"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win") << screen;
    }
  }
}

TEST(SwellSolve, RefusesBadArgumentsWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{}, "give a LEVEL"},
      {{"1", "2"}, "one level at a time"},
      {{"--all", "3"}, "give no LEVEL beside it"},
      {{"--all", "--out", "x.json"}, "not with --all"},
      {{"99"}, "level 99: the game has levels 1 to " + std::to_string(test::shippedLevelCount())},
      {{"no/such/level.json"}, "no/such/level.json: not a level number"},
      {{"1", "--budget", "0"}, "--budget takes a positive number"},
      {{"1", "--jobs", "0"}, "--jobs takes a whole number"},
      {{"1", "--frames", "3"}, "unknown argument \"--frames\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    test::SimRun r = test::runBinary(SWELL_SOLVE_BINARY, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace swell
