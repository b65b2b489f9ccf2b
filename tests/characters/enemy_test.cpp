// Enemies: turning to fight what meets them, worn down or killed by a larger opponent and its
// kick, the beats of their fight sound and its guarded animation-event call, dying into a ragdoll
// thrown to one side that counts toward the level, winning when the runner dies, and waiting
// idle in a level without a runner.
#include "characters/enemy.h"

#include <gtest/gtest.h>

#include "characters/fighters.h"
#include "characters/player.h"
#include "engine/animation/animator.h"
#include "engine/physics/rigidbody.h"
#include "game/level.h"

namespace swell {
namespace {

std::string enemyJson(const std::string& name, const std::string& settings,
                      const std::string& placement = R"("position": [0, 0, 0])") {
  return test::figureJson(name, "Enemy", placement,
                          R"({"type": "Enemy", "ragdoll": "prefabs/ragdoll.json",
      "dieSound": {"clip": "sounds/die.wav"}, "fightSound": {"clip": "sounds/fight.wav"}, )" +
                              settings + R"(},
      {"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 3], "center": [0, 1, 0]},)");
}

// Far off and standing still: there for the enemies to find, out of every fight.
const char* kRunner = R"({"name": "Runner", "tag": "ResizableObject", "position": [30, 0, 0],
    "components": [{"type": "Player", "playerState": "Run", "hp": 10},
      {"type": "Animator", "controller": "animators/fighter.json"}]})";

// The opponent inside the enemy's trigger volume, off to its right, clear of its capsule.
std::string opponentJson(const std::string& scale) {
  return R"({"name": "Brute", "tag": "ResizableObject", "position": [1, 0, 0], "scale": )" + scale +
         R"(, "components": [{"type": "Animator", "controller": "animators/fighter.json"},
      {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.4, 1, 0.4]}]})";
}

class EnemyTest : public test::FightersTest {
 protected:
  Enemy& enemy(const std::string& path = "Foe") { return component<Enemy>(path); }
  Level& level() { return component<Level>("Level"); }
};

TEST_F(EnemyTest, FacesAnyOpponentButOnlyAStrictlyLargerOneWearsItDown) {
  struct Case {
    const char* scale;
    float lost;
  };
  const Case cases[] = {{"[1, 1, 1.01]", 1.0f}, {"[1, 1, 1]", 0.0f}, {"[0.5, 0.5, 0.5]", 0.0f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.scale);
    load({kRunner, enemyJson("Foe", R"("enemyState": "Idle", "hp": 10)"), opponentJson(c.scale)});
    frames(51);  // fifty steps of overlap
    EXPECT_NEAR(10.0f - enemy().hp, c.lost, 1e-3f);
    EXPECT_EQ(enemy().enemyState, Enemy::State::Fight);
    EXPECT_NEAR(glm::length(find("Foe").forward() - Vec3(1, 0, 0)), 0.0f, 1e-4f);
    EXPECT_TRUE(component<Animator>("Foe").GetBool("Fighting"));
  }
}

TEST_F(EnemyTest, ALargerKickKillsFromHalfWayOnAndDoesNothingBefore) {
  load({test::kLevelObject, kRunner, enemyJson("Foe", R"("enemyState": "Idle", "hp": 10)"),
        opponentJson("[1.2, 1.2, 1.2]")});
  frames(1);
  Animator& brute = component<Animator>("Brute");
  brute.SetBool("Kicking", true);
  frames(20);  // 0.4 s into the kick
  ASSERT_EQ(brute.stateName(), "Kick");
  ASSERT_LT(brute.normalizedTime(), 0.5f);
  EXPECT_FLOAT_EQ(enemy().hp, 10.0f);  // not even the per-second loss
  EXPECT_GE(logged("FoeHit"), 19);
  EXPECT_TRUE(find("Foe").activeSelf());
  frames(10);  // past half-way
  EXPECT_TRUE(enemy().IsDead());
  EXPECT_FALSE(find("Foe").activeSelf());
  EXPECT_EQ(level().Count(), 1);
  frames(20);
  EXPECT_EQ(level().Count(), 1);  // counted once
  EXPECT_EQ(plays("sounds/die.wav"), 1);
}

TEST_F(EnemyTest, AKickOfAnOpponentOfItsOwnSizeDoesNoHarm) {
  load({kRunner, enemyJson("Foe", R"("enemyState": "Idle", "hp": 10)"), opponentJson("[1, 1, 1]")});
  component<Animator>("Brute").SetBool("Kicking", true);
  frames(60);
  EXPECT_FLOAT_EQ(enemy().hp, 10.0f);
  EXPECT_EQ(logged("FoeHit"), 0);
}

TEST_F(EnemyTest, DiesIntoARagdollThrownBackToItsSideAndCountsTowardTheLevel) {
  struct Case {
    const char* direction;
    Vec3 localDirection;
  };
  const Case cases[] = {{"BackLeft", {-1, 0, -1}}, {"BackRight", {1, 0, -1}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.direction);
    // Hit points and state left unset: dead at the first frame.
    load({test::kLevelObject, kRunner,
          enemyJson("Foe",
                    std::string(R"("knockBackForce": 3, "dieDirection": ")") + c.direction + "\"",
                    R"("position": [0, 0, 5], "euler": [0, 90, 0], "scale": [1.5, 1.5, 1.5])")});
    frames(1);
    SceneObject& self = find("Foe");
    EXPECT_TRUE(enemy().IsDead());
    EXPECT_FALSE(self.activeSelf());
    EXPECT_EQ(level().Count(), 1);
    EXPECT_EQ(plays("sounds/die.wav"), 1);
    EXPECT_EQ(find("Level/Ragdoll").localScale(), Vec3(1.5f));
    Vec3 expected = 3.0f * self.transformDirection(c.localDirection);
    frames(2);
    for (const char* node : {"Level/Ragdoll", "Level/Ragdoll/Hips"}) {
      SCOPED_TRACE(node);
      EXPECT_NEAR(glm::length(component<Rigidbody>(node).velocity() - expected), 0.0f, 1e-3f);
    }
  }
}

TEST_F(EnemyTest, EveryLivingEnemyWinsOnceTheRunnerIsDead) {
  load({test::kLevelObject, kRunner, enemyJson("A", R"("enemyState": "Idle", "hp": 10)"),
        enemyJson("B", R"("enemyState": "Fight", "hp": 10)", R"("position": [0, 0, 8])"),
        enemyJson("Gone", R"("enemyState": "Idle")", R"("position": [0, 0, -8])")});
  frames(3);
  ASSERT_TRUE(enemy("Gone").IsDead());
  component<Player>("Runner").Die();
  frames(2);
  ASSERT_TRUE(component<Player>("Runner").IsDead());
  for (const char* name : {"A", "B"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(enemy(name).enemyState, Enemy::State::Win);
    EXPECT_TRUE(component<Animator>(name).GetBool("Winning"));
    EXPECT_FALSE(component<Animator>(name).GetBool("Fighting"));
  }
  EXPECT_EQ(enemy("Gone").enemyState, Enemy::State::Dead);
  EXPECT_EQ(level().Count(), 1);
}

TEST_F(EnemyTest, PlaysTheFightSoundOnItsOwnBeats) {
  struct Case {
    float kick, punch;
    bool beat;
  };
  // The punch beat is later than the runner's 0.85.
  const Case cases[] = {{0.5f, 0.0f, true}, {0.49f, 0.89f, false}, {0.0f, 0.9f, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kick << ", " << c.punch);
    load({kRunner, enemyJson("Foe", R"("enemyState": "Idle", "hp": 10)")});
    component<Animator>("Foe").SetFloat("KickSound", c.kick);
    component<Animator>("Foe").SetFloat("PunchSound", c.punch);
    frames(3);
    EXPECT_EQ(plays("sounds/fight.wav"), c.beat ? 3 : 0);
  }
}

TEST_F(EnemyTest, TheFightSoundCalledByNameIsDroppedWithinSevenTenthsOfASecond) {
  load({kRunner, enemyJson("Foe", R"("enemyState": "Idle", "hp": 10)")});
  frames(1);
  // As an animation event would, by the operation's name.
  for (float at : {0.0f, 0.3f, 0.66f, 0.8f}) enemy().invoke("PlayFightSound", at);
  frames(60);
  EXPECT_EQ(plays("sounds/fight.wav"), 2);
  for (auto& e : (*engine)->trace("sounds"))
    if (e.value("clip", "") == "sounds/fight.wav") {
      EXPECT_FLOAT_EQ(e.value("volumeScale", 0.0f), 0.3f);
    }
}

TEST_F(EnemyTest, WithoutARunnerItWaitsIdleAndSilent) {
  // Left at 0 hit points and on a beat, with a larger opponent kicking in its trigger volume.
  load(
      {test::kLevelObject, enemyJson("Foe", R"("enemyState": "Idle")"), opponentJson("[2, 2, 2]")});
  component<Animator>("Foe").SetFloat("KickSound", 1.0f);
  component<Animator>("Brute").SetBool("Kicking", true);
  size_t before = engine->log().size();
  frames(60);
  EXPECT_EQ(engine->log().size(), before);
  EXPECT_EQ(enemy().enemyState, Enemy::State::Idle);
  EXPECT_FALSE(enemy().IsDead());
  EXPECT_TRUE(find("Foe").activeSelf());
  EXPECT_EQ(level().Count(), 0);
  EXPECT_EQ(plays("sounds/fight.wav") + plays("sounds/die.wav"), 0);
}

}  // namespace
}  // namespace swell
