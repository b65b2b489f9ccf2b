// Brawlers: the player's brawler running until it sees an enemy and standing when the enemy
// calls on it, fists hurting only for the strictly larger side, damage-tag contacts that stop at
// 0, the detection zones and their exception tag, and both deaths into ragdolls thrown back.
#include <gtest/gtest.h>

#include <cmath>

#include "characters/enemies.h"
#include "characters/fighters.h"
#include "characters/hyper_casual_controller.h"
#include "engine/animation/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "props/moving_object.h"

namespace swell {
namespace {

// Builds small scenes from JSON text, runs them a set number of frames, then reads health,
// animator flags, log lines, sounds and velocities to pin down how the two brawler sides behave.
// The string helpers nest: a zone or limb becomes the children of a brawler, and the finished
// objects go to the load call as a list. The animator and ragdoll files are written when the
// fixture is constructed, so they exist before a test loads a scene that names them. The fist
// tests derive from this fixture and add two targets, so a blow can be struck by moving a fist
// instead of playing an animation.
class BrawlersTest : public test::FightersTest {
 protected:
  // The animator has one state and no transitions, so the tests read its two parameters purely as
  // flags that the brawler code sets. The ragdoll has a second body in a child, which lets the
  // death tests check that the throw reaches nested bodies too, and both bodies are weightless so
  // that gravity does not alter the velocity being measured.
  BrawlersTest() {
    test::writeFile(dir.path, "animators/brawler.json",
                    R"({"parameters": {"StartRunning": false, "Fighting": false},
      "layers": [{"default": "Still", "states": {"Still": {"clip": "animations/still.json"}}}]})");
    // A template of its own size, unlike the figures that die into it.
    test::writeFile(dir.path, "prefabs/brawler_ragdoll.json",
                    R"({"name": "Ragdoll", "scale": [2, 2, 2], "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.3}],
      "children": [{"name": "Hips", "components": [{"type": "Rigidbody", "useGravity": false},
          {"type": "SphereCollider", "radius": 0.2}]}]})");
  }

  // The lookup runs at each call, so a test that loads a new scene per case gets the brawler of
  // the current scene and not a reference into the previous one.
  HyperCasualController& hero() { return component<HyperCasualController>("Hero"); }
  Enemies& foe() { return component<Enemies>("Foe"); }
  Animator& anim(const std::string& path) { return component<Animator>(path); }
  // Counts direct children of Level only, so the scene must contain that object. A ragdoll spawned
  // at the scene root is not counted here.
  int ragdolls() {
    int n = 0;
    for (SceneObject* c : find("Level").children()) n += c->name() == "Ragdoll";
    return n;
  }
};

// A brawler root: `type` with `settings`, the brawler's animator, a weightless upright body, a
// capsule, and `extra` components and `children`.
std::string brawlerJson(const std::string& name, const std::string& tag, const std::string& type,
                        const std::string& settings, const std::string& placement,
                        const std::string& extra = "", const std::string& children = "[]") {
  // The pieces are pasted in as raw text. Settings must hold at least one property, because a
  // comma already precedes them, and extra components must end with their own comma, because the
  // animator follows directly. The id repeats the name so that other objects can point here with a
  // ref such as "Hero".
  return R"({"id": ")" + name + R"(", "name": ")" + name + R"(", "tag": ")" + tag + R"(", )" +
         placement + R"(, "components": [{"type": ")" + type + R"(", )" + settings + R"(},)" +
         extra + R"( {"type": "Animator", "controller": "animators/brawler.json"},
        {"type": "Rigidbody", "useGravity": false, "constraints": 112},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]}],
      "children": )" +
         children + "}";
}

// A detection zone two metres ahead of its brawler.
std::string zoneJson(const std::string& name, const std::string& type) {
  // Returns a whole array, ready to be used as the children argument. The box is 1.5 deep around z
  // = 2, so on an unscaled brawler it covers 1.25 to 2.75 ahead and leaves the brawler's own
  // capsule, of radius 0.3, outside.
  return R"([{"name": ")" + name + R"(", "position": [0, 0, 2], "components": [{"type": ")" + type +
         R"("}, {"type": "BoxCollider", "isTrigger": true, "size": [1.5, 2, 1.5], "center": [0, 1, 0]}]}])";
}

// A kinematic box that tests move in and out of zones and hit boxes.
std::string propJson(const std::string& name, const std::string& tag, const std::string& position,
                     const std::string& extra = "") {
  // As with the brawler, extra components need a trailing comma. The box is centred half a metre
  // above the object's position, which is why a fist aimed at it is raised by 0.5.
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": )" + position +
         R"(, "components": [)" + extra + R"({"type": "Rigidbody", "isKinematic": true},
      {"type": "BoxCollider", "size": [0.4, 0.4, 0.4], "center": [0, 0.5, 0]}]})";
}

std::string heroJson(const std::string& settings,
                     const std::string& placement = R"("position": [0, 0, 0])",
                     const std::string& children = "[]") {
  return brawlerJson("Hero", "ResizableObject", "HyperCasualController", settings, placement,
                     R"( {"type": "MovingObject"},)", children);
}

std::string foeJson(const std::string& settings, const std::string& placement,
                    const std::string& children = "[]") {
  return brawlerJson("Foe", "Enemy", "Enemies", settings, placement, "", children);
}

TEST_F(BrawlersTest, FullHealthIsThreeWhenUnsetAndSuchABrawlerDiesAtItsFirstFrame) {
  struct Case {
    const char* health;
    int32_t full;
    bool dead;
  };
  // Zero and negative health both count as unset: the full value becomes 3, but the current health
  // is not raised to it, so the brawler dies. With 5, the full value is 5 and it lives.
  const Case cases[] = {{"0", 3, true}, {"-2", 3, true}, {"5", 5, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.health);
    std::string health = std::string(R"("health": )") + c.health;
    load({test::kLevelObject, heroJson(health), foeJson(health, R"("position": [20, 0, 0])")});
    frames(1);
    EXPECT_EQ(hero().fullHealth, c.full);
    EXPECT_EQ(foe().fullHealth, c.full);
    EXPECT_EQ(hero().IsDead(), c.dead);
    EXPECT_EQ(foe().isDead, c.dead);
    EXPECT_EQ(find("Hero").activeSelf(), !c.dead);
    EXPECT_EQ(find("Foe").activeSelf(), !c.dead);
    // Health is emptied by hand first, so the refill can only have come from the full value, even
    // in the cases where the brawler is already dead.
    hero().health = 0;
    hero().ResetHP();
    EXPECT_EQ(hero().Health(), c.full);
  }
}

TEST_F(BrawlersTest, LimbCollidersPassThroughTheRootColliderOnly) {
  // The arm sits at the brawler's origin and overlaps its root capsule, so without the ignored
  // pair the two would be in contact from the start.
  const char* limb =
      R"([{"name": "Arm", "components": [{"type": "SphereCollider", "radius": 0.2}]}])";
  load({heroJson(R"("health": 3)", R"("position": [0, 0, 0])", limb),
        foeJson(R"("health": 3)", R"("position": [20, 0, 0])", limb)});
  frames(1);
  Physics& physics = Physics::of(**engine);
  for (const char* who : {"Hero", "Foe"}) {
    SCOPED_TRACE(who);
    Collider& root = component<Collider>(who);
    Collider& arm = component<Collider>(std::string(who) + "/Arm");
    EXPECT_TRUE(physics.isIgnoringCollision(arm, root));
    // The exemption must stay limited to the limb's own root. If it also covered the other
    // brawler, limbs would pass through the opponent.
    const char* other = std::string(who) == "Hero" ? "Foe" : "Hero";
    EXPECT_FALSE(physics.isIgnoringCollision(arm, component<Collider>(other)));
  }
}

TEST_F(BrawlersTest, StartsRunningAfterWaitAndRunAndTheMoverFollowsStartRunning) {
  // Running from the first frame, before the zone's first report; then stopped by a fight
  // with an enemy in sight, only the start-running routine starts it again.
  load({heroJson(R"("health": 3, "waitAndRun": 0.5)", R"("position": [0, 0, 0])",
                 zoneJson("Eyes", "EnemyDetect")),
        propJson("Block", "Enemy", "[0, 0, 2]")});
  MovingObject& mover = component<MovingObject>("Hero");
  frames(1);
  EXPECT_TRUE(mover.CanMove());
  // The zone reports the block only after this second frame; the fight below needs that sighting,
  // since a brawler with no enemy in sight goes back to running.
  frames(1);
  ASSERT_TRUE(hero().EnemyDetect());
  hero().Fight();
  // Twenty frames have now run, 0.02 s each, which is still short of the 0.5 s wait.
  frames(18);  // 0.4 s
  EXPECT_TRUE(anim("Hero").GetBool("Fighting"));
  EXPECT_EQ(logged("Run"), 0);
  EXPECT_FALSE(anim("Hero").GetBool("StartRunning"));
  EXPECT_FALSE(mover.CanMove());
  // Thirty frames make 0.6 s, past the wait, so the routine has fired once and overridden the
  // fight although the enemy is still in sight.
  frames(10);
  EXPECT_EQ(logged("Run"), 1);
  EXPECT_TRUE(anim("Hero").GetBool("StartRunning"));
  EXPECT_TRUE(mover.CanMove());

  hero().Fight();
  frames(1);
  EXPECT_TRUE(anim("Hero").GetBool("Fighting"));
  EXPECT_FALSE(mover.CanMove());

  // The enemy gone, it runs again at once.
  find("Block").setPosition(Vec3(0, 0, -10));
  frames(2);
  EXPECT_FALSE(hero().EnemyDetect());
  EXPECT_TRUE(anim("Hero").GetBool("StartRunning"));
  EXPECT_FALSE(anim("Hero").GetBool("Fighting"));
  EXPECT_TRUE(mover.CanMove());
  // The count stays at 1 because this restart came from losing sight of the enemy, not from the
  // timed routine, which is what writes the log line.
  EXPECT_EQ(logged("Run"), 1);
}

TEST_F(BrawlersTest, AnEnemySeeingThePlayersBrawlerMakesBothFight) {
  // The enemy is turned by 180 degrees, so its zone, two metres ahead of it, falls from z = 2 back
  // onto the player's brawler at z = 0.
  load({heroJson(R"("health": 3)", R"("position": [0, 0, 0])", zoneJson("Eyes", "EnemyDetect")),
        foeJson(R"("health": 3, "player": {"ref": "Hero"})",
                R"("position": [0, 0, 2], "euler": [0, 180, 0])",
                zoneJson("Sight", "PlayerDetect"))});
  frames(5);
  EXPECT_TRUE(foe().PlayerEnter());
  EXPECT_TRUE(anim("Foe").GetBool("Fighting"));
  EXPECT_TRUE(anim("Hero").GetBool("Fighting"));
  EXPECT_FALSE(anim("Hero").GetBool("StartRunning"));
  EXPECT_FALSE(component<MovingObject>("Hero").CanMove());

  find("Hero").setPosition(Vec3(0, 0, -10));
  frames(2);
  EXPECT_FALSE(foe().PlayerEnter());
}

TEST_F(BrawlersTest, KickingIsLoggedFromThirteenTenthsOfTheStartSizeInDouble) {
  struct Case {
    float z;
    int kicks;
  };
  // 1.3f is just below 1.3 in double.
  const Case cases[] = {{1.0f, 0}, {1.3f, 0}, {std::nextafter(1.3f, 2.0f), 1}, {2.0f, 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.z);
    // With x and y at 0, the z scale alone makes up the size. It starts at 1, so each case's z is
    // directly the ratio to the start size.
    load({R"({"name": "Hero", "scale": [0, 0, 1], "components": [
        {"type": "HyperCasualController", "health": 3},
        {"type": "Animator", "controller": "animators/brawler.json"}]})"});
    // This frame must run before the rescale, so that the brawler takes 1 as its start size.
    frames(1);
    find("Hero").setLocalScale(Vec3(0, 0, c.z));
    hero().Fight();
    EXPECT_EQ(logged("Kicking"), c.kicks);
    EXPECT_TRUE(anim("Hero").GetBool("Fighting"));
    EXPECT_FALSE(anim("Hero").GetBool("StartRunning"));
  }
}

// The fists and targets are separate root objects, and the fists reach the brawlers by reference.
// Blows therefore cost the brawlers health without the brawlers meeting, and a fist goes on
// working after its side has died.
class FistTest : public BrawlersTest {
 protected:
  // Both brawlers far from each other and from the two targets their fists are pushed into.
  void loadPair(const std::string& heroScale, const std::string& foeScale, int heroHealth,
                int foeHealth) {
    load({test::kLevelObject,
          heroJson(R"("health": )" + std::to_string(heroHealth),
                   R"("position": [-20, 0, 0], "scale": )" + heroScale),
          foeJson(R"("health": )" + std::to_string(foeHealth),
                  R"("position": [20, 0, 0], "scale": )" + foeScale),
          propJson("EnemyTarget", "Enemy", "[0, 0, 10]"),
          propJson("PlayerTarget", "ResizableObject", "[0, 0, -10]"),
          fist("HeroFist", "PlayerHitBox"), fist("FoeFist", "Enemy")});
    frames(1);
  }
  // The two fists differ only in name and tag, and both refer to both brawlers, so the tags of
  // fist and target settle whose blow it is. At height 20 they rest clear of everything else.
  static std::string fist(const std::string& name, const std::string& tag) {
    return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": [0, 20, 0],
        "components": [{"type": "Fist", "character": {"ref": "Hero"}, "enemies": {"ref": "Foe"},
                        "hitSound": {"clip": "sounds/fight.wav"}},
          {"type": "BoxCollider", "isTrigger": true, "size": [0.5, 0.5, 0.5]}]})";
  }
  /// One blow: the fist into its target and out again.
  void punch(const std::string& fistName) {
    SceneObject& target = find(fistName == "HeroFist" ? "EnemyTarget" : "PlayerTarget");
    find(fistName).setPosition(target.position() + Vec3(0, 0.5f, 0));
    frames(2);
    find(fistName).setPosition(Vec3(0, 20, 0));
    frames(2);
  }
};

TEST_F(FistTest, OnlyTheStrictlyLargerSideDoesDamage) {
  struct Case {
    const char* hero;
    const char* foe;
    int heroLost;
    int foeLost;
  };
  // Both sides strike once in each case, so the smaller side's harmless blow is tested along with
  // the larger one's. The second case grows z alone, which is enough to be the larger.
  const Case cases[] = {{"[1, 1, 1]", "[1, 1, 1]", 0, 0},
                        {"[1, 1, 1.2]", "[1, 1, 1]", 0, 1},
                        {"[1, 1, 1]", "[1.1, 1.1, 1.1]", 1, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.hero) + " against " + c.foe);
    loadPair(c.hero, c.foe, 5, 5);
    punch("HeroFist");
    punch("FoeFist");
    EXPECT_EQ(5 - hero().Health(), c.heroLost);
    EXPECT_EQ(5 - foe().Health(), c.foeLost);
    EXPECT_EQ(logged("EnemyTarget"), c.foeLost);
  }
}

TEST_F(FistTest, EachBlowThatCostsAPointPunchesOnceAndOneThatDoesNotIsSilent) {
  struct Case {
    const char* hero;
    const char* foe;
    int punches;  // of one blow each way
  };
  const Case cases[] = {{"[1, 1, 1]", "[1, 1, 1]", 0},
                        {"[1, 1, 1.2]", "[1, 1, 1]", 1},
                        {"[1, 1, 1]", "[1, 1, 2]", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.hero) + " against " + c.foe);
    loadPair(c.hero, c.foe, 5, 5);
    punch("HeroFist");
    punch("FoeFist");
    EXPECT_EQ(plays("sounds/fight.wav"), c.punches);
  }
  // A fist resting in the other side for a while is one blow, and one punch.
  loadPair("[1, 1, 1.2]", "[1, 1, 1]", 5, 5);
  find("HeroFist").setPosition(find("EnemyTarget").position() + Vec3(0, 0.5f, 0));
  // Thirty frames of unbroken overlap would drain far more than one point if damage were dealt per
  // frame; health goes from 5 to 4 and stays there.
  frames(30);
  EXPECT_EQ(foe().Health(), 4);
  EXPECT_EQ(plays("sounds/fight.wav"), 1);
}

TEST_F(FistTest, FistsCountPastZeroButSparAPlayersBrawlerThatIsDown) {
  loadPair("[1, 1, 1]", "[1, 1, 1]", 1, 1);
  // The player's side grown, its blows land: the enemy dies at 0 and counts on below it.
  find("Hero").setLocalScale(Vec3(1.5f));
  for (int expected : {0, -1, -2}) {
    punch("HeroFist");
    EXPECT_EQ(foe().Health(), expected);
  }
  EXPECT_TRUE(foe().isDead);

  // Now the enemy is the larger: one blow takes the last point, the brawler goes down, and
  // later blows leave it at 0.
  find("Hero").setLocalScale(Vec3(0.5f));
  // The first blow takes the last point, 1 to 0. The other two must change nothing, unlike the
  // enemy's count above, which went on to -2.
  for (int i = 0; i < 3; ++i) punch("FoeFist");
  EXPECT_TRUE(hero().IsDead());
  EXPECT_EQ(hero().Health(), 0);
}

TEST_F(BrawlersTest, ContactsWithTheDamageTagCostOnePointEachAndStopAtZero) {
  std::vector<std::string> scene = {
      test::kLevelObject, heroJson(R"("health": 2, "damageTag": "Spike")"),
      foeJson(R"("health": 2, "damageTag": "Spike")", R"("position": [20, 0, 0])")};
  // Three spikes touching each brawler from the first step, and a harmless crate.
  for (float x : {-0.3f, 0.0f, 0.3f}) {
    scene.push_back(propJson("Spike", "Spike", "[" + std::to_string(x) + ", 0.5, 0.2]"));
    scene.push_back(propJson("Spike", "Spike", "[" + std::to_string(20 + x) + ", 0.5, 0.2]"));
  }
  scene.push_back(propJson("Crate", "Untagged", "[0, 0.5, -0.2]"));
  load(scene);
  frames(1);
  // Three spikes on each of two brawlers give six lines, so the third contact is still logged when
  // health is already 0. The crate would have made it seven.
  EXPECT_EQ(logged("Hit"), 6);
  EXPECT_EQ(hero().Health(), 0);
  EXPECT_EQ(foe().Health(), 0);
}

TEST_F(BrawlersTest, TheDetectionZonesClearOnLeavingButNotForTheEnemeyTag) {
  struct Case {
    const char* tag;
    bool after;
  };
  // The exception is matched by the tag exactly as spelled here. A visitor tagged "Enemey" neither
  // sets the flag on entering nor clears it on leaving, while the other two clear it.
  const Case cases[] = {{"Enemey", true}, {"Enemy", false}, {"Untagged", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.tag);
    load({heroJson(R"("health": 3)", R"("position": [0, 0, 0])", zoneJson("Eyes", "EnemyDetect")),
          propJson("Visitor", c.tag, "[0, 0, -10]")});
    frames(1);
    find("Visitor").setPosition(Vec3(0, 0, 2));
    frames(2);
    // Only an "Enemy" sets the flag; for the others it stands for an enemy seen earlier.
    EXPECT_EQ(hero().EnemyDetect(), std::string(c.tag) == "Enemy");
    // Set by hand so that every case leaves the zone with the flag up, and only the leaving
    // decides the result.
    hero().EnemyDetect(true);
    find("Visitor").setPosition(Vec3(0, 0, -10));
    frames(2);
    EXPECT_EQ(hero().EnemyDetect(), c.after);
  }
}

TEST_F(BrawlersTest, ThePlayersBrawlerDiesOnceStraightBackIntoARagdollOfTheTemplatesScale) {
  load({test::kLevelObject,
        heroJson(R"("health": 1, "knockBackForce": 3, "ragdoll": "prefabs/brawler_ragdoll.json")",
                 R"("position": [1, 0, 4], "euler": [0, 90, 0], "scale": [1.5, 1.5, 1.5])")});
  frames(1);
  hero().Health(0);
  frames(1);
  SceneObject& self = find("Hero");
  EXPECT_TRUE(hero().IsDead());
  EXPECT_FALSE(self.activeSelf());
  EXPECT_FALSE(anim("Hero").GetBool("Fighting"));
  EXPECT_EQ(logged("(0, 0, 0)"), 1);
  SceneObject& clone = find("Level/Ragdoll");
  // The figure was scaled by 1.5 and the template by 2, so 2 here shows that the clone keeps the
  // template's scale while taking the figure's position.
  EXPECT_EQ(clone.localScale(), Vec3(2.0f));
  EXPECT_NEAR(glm::length(clone.position() - Vec3(1, 0, 4)), 0.0f, 1e-4f);
  // A yaw of 90 degrees turns forward to +x, so the throw goes along -x, and a force of 3 gives
  // each body a velocity of (-3, 0, 0).
  Vec3 backwards = -self.forward();
  ASSERT_NEAR(glm::length(backwards - Vec3(-1, 0, 0)), 0.0f, 1e-4f);
  frames(2);
  for (const char* node : {"Level/Ragdoll", "Level/Ragdoll/Hips"}) {
    SCOPED_TRACE(node);
    EXPECT_NEAR(glm::length(component<Rigidbody>(node).velocity() - 3.0f * backwards), 0.0f, 1e-3f);
  }

  // Brought back with no health, it does not die a second time.
  self.setActive(true);
  frames(3);
  EXPECT_EQ(ragdolls(), 1);
  EXPECT_EQ(logged("(0, 0, 0)"), 1);
}

TEST_F(BrawlersTest, TheEnemyIsThrownBackAndSidewaysByWorldLeftInItsOwnAxes) {
  struct Case {
    float yaw;
    Vec3 direction;
  };
  // Unrotated: back and to world -x. Turned, the sideways part turns against the enemy.
  const Case cases[] = {{0, {-1, 0, -1}}, {90, {-1, 0, -1}}, {180, {1, 0, 1}}, {-90, {1, 0, 1}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    load({test::kLevelObject,
          foeJson(R"("knockBackForce": 2, "ragdoll": "prefabs/brawler_ragdoll.json")",
                  R"("position": [0, 0, 5], "euler": [0, )" + std::to_string(c.yaw) + ", 0]")});
    // No health is set, so the enemy dies at the first frame, and the remaining frames let the
    // throw show up in the bodies' velocities.
    frames(3);
    EXPECT_TRUE(foe().isDead);
    EXPECT_EQ(ragdolls(), 1);
    for (const char* node : {"Level/Ragdoll", "Level/Ragdoll/Hips"}) {
      SCOPED_TRACE(node);
      EXPECT_NEAR(glm::length(component<Rigidbody>(node).velocity() - 2.0f * c.direction), 0.0f,
                  1e-3f);
    }
  }
}

TEST_F(BrawlersTest, WithoutALevelOrATemplateTheDeathStillRuns) {
  // Each brawler lacks something different: the player's has a template but no Level to hold the
  // clone, the enemy has no template at all.
  load({heroJson(R"("health": 0, "ragdoll": "prefabs/brawler_ragdoll.json")"),
        foeJson(R"("health": 0)", R"("position": [20, 0, 0])")});
  frames(1);
  EXPECT_TRUE(hero().IsDead());
  EXPECT_TRUE(foe().isDead);
  // With no Level to be its parent, the ragdoll is found by its bare name at the root of the
  // scene.
  EXPECT_TRUE((*engine)->scene().findByPath("Ragdoll"));
  EXPECT_FALSE(find("Foe").activeSelf());
}

}  // namespace
}  // namespace swell
