// The runner: the probe rays and the last one that hits deciding, the fight stance by growth, the
// hit points a larger enemy takes, the beats of its fight sound, and the death into a ragdoll
// that takes its pose and is knocked away, whether by hit points or by order.
#include "characters/player.h"

#include <gtest/gtest.h>

#include "characters/fighters.h"
#include "engine/animation/animator.h"
#include "engine/physics/rigidbody.h"
#include "game/levels_manager.h"

namespace swell {
namespace {

// Below the figure's root: an inactive prop the ragdoll has no match for, then hips and head.
const char* kRunnerBones = R"([{"name": "Prop", "active": false},
    {"name": "Hips", "position": [0, 1, 0],
      "children": [{"name": "Head", "position": [0, 0.6, 0], "euler": [0, 0, 30]}]}])";

std::string runnerJson(const std::string& player,
                       const std::string& placement = R"("position": [0, 0, 0])") {
  return test::figureJson("Runner", "ResizableObject", placement,
                          R"({"type": "Player", "ragdoll": "prefabs/ragdoll.json",
      "dieSound": {"clip": "sounds/die.wav"}, "fightSound": {"clip": "sounds/fight.wav"}, )" +
                              player + "},",
                          kRunnerBones);
}

// A box the probes can hit, static, at a height of 1 where they are cast.
std::string boxJson(const std::string& name, const std::string& tag, float x, float z, float size) {
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": [)" +
         std::to_string(x) + ", 1, " + std::to_string(z) + R"(], "scale": [)" +
         std::to_string(size) + ", " + std::to_string(size) + ", " + std::to_string(size) +
         R"(], "components": [{"type": "BoxCollider"}]})";
}

class RunnerTest : public test::FightersTest {
 protected:
  Player& runner() { return component<Player>("Runner"); }
  Animator& anim() { return component<Animator>("Runner"); }
};

TEST_F(RunnerTest, TheLastProbeThatHitsSomethingDecides) {
  struct Case {
    const char* name;
    std::vector<std::string> boxes;
    bool detected;
    const char* casting[3];  // the log lines expected, or null
    float facingX;           // x of the runner's forward after the step
  };
  const Case cases[] = {
      // Probe 1 finds the enemy straight ahead, probe 3 a wall to the right afterwards.
      {"enemy, then wall",
       {boxJson("Foe", "Enemy", 0, 3, 0.5f), boxJson("Wall", "Wall", 1.5f, 3, 0.5f)},
       false,
       {"1: Casting", nullptr, "3: Casting"},
       0.0f},
      // A wall ahead, an enemy to the left; turned towards it, probe 3 passes the wall.
      {"wall, enemy, nothing",
       {boxJson("Wall", "Wall", 0, 3, 0.4f), boxJson("Foe", "Enemy", -1.72f, 2.46f, 1)},
       true,
       {"1: Casting", "2: Casting", nullptr},
       -0.573f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Told an enemy is there already, it holds its fight stance and does not turn back.
    std::vector<std::string> objects = {runnerJson(
        R"("playerState": "Fight", "enemyDetected": true, "hp": 10, "yCast": 1, "distance": 3)")};
    objects.insert(objects.end(), c.boxes.begin(), c.boxes.end());
    load(objects);
    frames(1);  // one physics step
    EXPECT_EQ(runner().enemyDetected, c.detected);
    for (int i = 0; i < 3; ++i) {
      std::string line = std::to_string(i + 1) + ": Casting";
      EXPECT_EQ(logged(line), c.casting[i] ? 1 : 0) << line;
    }
    if (c.detected) {
      Vec3 f = find("Runner").forward();
      EXPECT_NEAR(f.x, c.facingX, 0.01f);  // towards the enemy's centre, level
      EXPECT_NEAR(f.y, 0.0f, 1e-5f);
    }
  }
}

TEST_F(RunnerTest, KicksOnlyWhenGrownStrictlyBeyondTheFactorAndKeepsThePunch) {
  // Start size (1, 2, 2) has length 3; the factor's bound is 4.5, reached exactly by (1.5, 3, 3).
  load({runnerJson(R"("playerState": "Fight", "enemyDetected": true, "hp": 10)",
                   R"("position": [0, 0, 0], "scale": [1, 2, 2])")});
  frames(1);
  EXPECT_TRUE(anim().GetBool("Fighting"));
  EXPECT_FALSE(anim().GetBool("Kicking"));
  EXPECT_FALSE(anim().GetBool("Running"));
  find("Runner").setLocalScale({1.5f, 3.0f, 3.0f});
  frames(1);
  EXPECT_FALSE(anim().GetBool("Kicking"));
  find("Runner").setLocalScale({1.5f, 3.0f, 3.01f});
  frames(1);
  EXPECT_TRUE(anim().GetBool("Kicking"));
  EXPECT_TRUE(anim().GetBool("Fighting"));  // grown mid-fight: the punch is not taken back
  EXPECT_EQ(runner().playerState, Player::State::Fight);
}

TEST_F(RunnerTest, OnlyAStrictlyLargerEnemyCostsHitPoints) {
  struct Case {
    const char* scale;
    float lost;
  };
  const Case cases[] = {{"[1, 1, 1.01]", 1.0f}, {"[1, 1, 1]", 0.0f}, {"[1, 1, 0.99]", 0.0f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.scale);
    load({runnerJson(R"("playerState": "Run", "hp": 10)"),
          std::string(R"({"name": "Foe", "tag": "Enemy", "position": [0, 1, 0], "scale": )") +
              c.scale + R"(, "components": [{"type": "BoxCollider", "isTrigger": true}]})"});
    frames(51);  // fifty steps of overlap, the first in the second frame
    EXPECT_NEAR(10.0f - runner().hp, c.lost, 1e-3f);
    EXPECT_FALSE(runner().IsDead());
  }
}

TEST_F(RunnerTest, PlaysTheFightSoundInEveryFrameOnABeatAndLogsTheKickCurve) {
  struct Case {
    float kick, punch;
    bool beat;
    const char* line;
  };
  const Case cases[] = {
      {0.5f, 0.0f, true, "0.5"}, {0.49f, 0.84f, false, "0.49"}, {0.0f, 0.85f, true, "0"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    load({runnerJson(R"("playerState": "Run", "hp": 10)")});
    // No clip of the stand-in drives the curves: what is set stays.
    anim().SetFloat("KickSound", c.kick);
    anim().SetFloat("PunchSound", c.punch);
    frames(3);
    EXPECT_EQ(logged(c.line), 3);
    EXPECT_EQ(plays("sounds/fight.wav"), c.beat ? 3 : 0);
    for (auto& e : (*engine)->trace("sounds"))
      if (e.value("clip", "") == "sounds/fight.wav") {
        EXPECT_FLOAT_EQ(e.value("volumeScale", 0.0f), 0.3f);
      }
  }
}

TEST_F(RunnerTest, DiesAtItsFirstFrameWithNoHitPointsIntoARagdollInItsPoseKnockedBack) {
  struct Case {
    bool dieNoForce;
    Vec3 localDirection;  // of the impulse, in the runner's own axes
  };
  const Case cases[] = {{true, {0, -1, -1}}, {false, {0, 0, -1}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.dieNoForce);
    load({test::kLevelObject,
          runnerJson(std::string(R"("knockBackForce": 4, "dieNoForce": )") +
                         (c.dieNoForce ? "true" : "false"),
                     R"("position": [2, 0, 1], "euler": [0, 90, 0], "scale": [1.2, 1.2, 1.2])")});
    frames(1);
    SceneObject& self = find("Runner");
    EXPECT_TRUE(runner().IsDead());
    EXPECT_FALSE(self.activeSelf());
    EXPECT_EQ(plays("sounds/die.wav"), 1);
    SceneObject& clone = find("Level/Ragdoll");
    EXPECT_EQ(clone.localScale(), Vec3(1.2f));
    // Node for node over the active ones: the inactive prop has no part in the match.
    for (const char* node : {"", "/Hips", "/Hips/Head"}) {
      SCOPED_TRACE(node);
      SceneObject& mine = find(std::string("Runner") + node);
      SceneObject& theirs = find(std::string("Level/Ragdoll") + node);
      EXPECT_NEAR(glm::length(theirs.position() - mine.position()), 0.0f, 1e-5f);
      EXPECT_NEAR(std::abs(glm::dot(theirs.rotation(), mine.rotation())), 1.0f, 1e-5f);
    }
    Vec3 expected = 4.0f * self.transformDirection(c.localDirection);
    frames(2);
    for (const char* node : {"Level/Ragdoll", "Level/Ragdoll/Hips"}) {
      SCOPED_TRACE(node);
      EXPECT_NEAR(glm::length(component<Rigidbody>(node).velocity() - expected), 0.0f, 1e-3f);
    }
    frames(10);
    EXPECT_EQ(plays("sounds/die.wav"), 1);  // once only
  }
}

TEST_F(RunnerTest, DieKillsARunningRunnerWithHitPointsLeftAtItsNextFrame) {
  load({test::kLevelObject, runnerJson(R"("playerState": "Run", "hp": 10, "dieNoForce": false)")});
  frames(5);
  ASSERT_EQ(runner().playerState, Player::State::Run);
  runner().Die();
  EXPECT_FALSE(runner().IsDead());  // the sequence is the runner's own every-frame work
  frames(1);
  EXPECT_TRUE(runner().IsDead());
  EXPECT_FALSE(find("Runner").activeSelf());
  EXPECT_FLOAT_EQ(runner().hp, 10.0f);
  EXPECT_EQ(plays("sounds/die.wav"), 1);
}

// A won level keeps its runner, whether or not a physics step (which sets the win again) falls
// between the order and the runner's next frame: the outcome must not follow the frame rate.
TEST_F(RunnerTest, AnOrderToDieAfterTheLevelIsWonIsVoidWithOrWithoutAStepBeforeTheNextFrame) {
  const std::pair<const char*, double> nextFrames[] = {{"one physics step", 1.0 / kFps},
                                                       {"no physics step", 0.25 / kFps}};
  for (auto& [what, seconds] : nextFrames) {
    SCOPED_TRACE(what);
    load({test::kLevelObject, R"({"name": "Levels", "components": [{"type": "LevelsManager",
            "confettiLeft": {"ref": "cl"}, "confettiRight": {"ref": "cr"}}],
            "children": [{"id": "cl", "name": "Left"}, {"id": "cr", "name": "Right"}]})",
          runnerJson(R"("playerState": "Run", "hp": 10)")});
    frames(5);
    LevelsManager::Instance()->GameState(LevelsManager::State::Win);
    frames(1);
    ASSERT_EQ(runner().playerState, Player::State::Win);
    runner().Die();
    (*engine)->frame(seconds);
    EXPECT_FALSE(runner().IsDead());
    EXPECT_EQ(runner().playerState, Player::State::Win);
    frames(5);
    EXPECT_FALSE(runner().IsDead());
    EXPECT_EQ(runner().playerState, Player::State::Win);
    EXPECT_TRUE(find("Runner").activeSelf());
    EXPECT_EQ(plays("sounds/die.wav"), 0);
  }
}

}  // namespace
}  // namespace swell
