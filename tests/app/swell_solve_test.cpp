// swell-solve finds winning scripts that swell-sim wins with, and refuses what it cannot solve.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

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

// Every shipped level is won by the solver within its default budget, and is not won by chance:
// at most kChanceShare of the random plays (the README gives the model and the share) win it.
// A level the solver is known not to win yet is listed, and the test fails once it is won, so
// the list stays true. One test a level, so that the suite spreads them over its jobs. It is a
// check of the levels, not of memory: under sanitizers, where it would take many minutes, the
// other solver tests stand for it.
class SwellSolveLevel : public testing::TestWithParam<int> {};

TEST_P(SwellSolveLevel, IsWonAndNotByChance) {
  constexpr double kChanceShare = 0.20;
  const std::set<int> unsolved = {14};  // a drag around a barrier: the grid's drags miss it
  if (test::repeatCount(1, 0) == 0) GTEST_SKIP() << "a check of the levels, run in build";
  int level = GetParam();
  test::SimRun r =
      test::runBinary(SWELL_SOLVE_BINARY, {std::to_string(level), "--plays", "100", "--jobs", "2"});
  if (unsolved.count(level)) {
    EXPECT_EQ(r.status, 1) << "solved now: take it off the list\n" << r.out << r.err;
    return;
  }
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  int won = -1, plays = -1;
  size_t at = r.out.find("random plays: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "random plays: %d of %d won", &won, &plays), 2);
  EXPECT_EQ(plays, 100);
  EXPECT_LE(won, kChanceShare * plays) << "won by chance:\n" << r.out;
}
INSTANTIATE_TEST_SUITE_P(Shipped, SwellSolveLevel, testing::Range(1, 22));

TEST(SwellSolve, RefusesBadArgumentsWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "give a LEVEL"},
      {{"1", "2"}, "one level at a time"},
      {{"--all", "3"}, "give no LEVEL beside it"},
      {{"--all", "--out", "x.json"}, "not with --all"},
      {{"99"}, "level 99: the game has levels 1 to 21"},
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
