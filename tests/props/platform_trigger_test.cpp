// Platforms let go when something large enough with the right tag enters the trigger volume:
// the size threshold and where the size is read, how the platform is held and released, the
// runner killed a moment later, and the class-wide event that outlives levels.
#include "props/platform_trigger.h"

#include <gtest/gtest.h>

#include <optional>

#include "characters/player.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "engine/reflection/snapshot.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

struct Sensor {
  std::string rigidType = "kinematic";
  std::string platformBody = R"("isKinematic": false)";  // the level data's platform body
  bool forPlayer = false;
};

// A sensor box at the origin with the platform off to the side, so that nothing entering the
// sensor touches the platform, and a runner whose death plays its sound. The size threshold
// [0.5, 0.75, 1.5] has length 1.75 exactly.
std::string sensorJson(const Sensor& s) {
  return std::string(test::kSoundManagerObject) +
         R"(, {"id": "platform", "name": "Platform", "position": [6, 0, 0],
      "components": [{"type": "Rigidbody", )" +
         s.platformBody + R"(}, {"type": "BoxCollider"}]},
    {"id": "runner", "name": "Runner",
      "components": [{"type": "Player", "playerState": "Run", "hp": 100, "dieNoForce": false}]},
    {"name": "Sensor", "scale": [4, 2, 4], "components": [
      {"type": "BoxCollider", "isTrigger": true},
      {"type": "PlatformTrigger", "platform": {"ref": "platform"}, "rigidType": ")" +
         s.rigidType + R"(", "sizeToTrigger": [0.5, 0.75, 1.5], "triggerTag": "Heavy",
       "forPlayer": )" +
         (s.forPlayer ? "true" : "false") + R"(, "player": {"ref": "runner"}}]})";
}

// A box falling straight into the sensor at 2 m/s, with no gravity; from the default height it
// enters within a few frames. Given children, the body's shapes are theirs alone.
std::string dropJson(const std::string& name, const std::string& tag, const std::string& scale,
                     float height = 1.6f, const std::string& children = "") {
  std::string parts = children.empty() ? R"(, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}])"
                                       : R"(], "children": )" + children;
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "position": [0, )" +
         std::to_string(height) + R"(, 0], "scale": )" + scale + R"(,
      "components": [{"type": "Rigidbody", "useGravity": false, "velocity": [0, -2, 0]})" +
         parts + "}";
}

class PlatformTriggerTest : public ::testing::Test {
 protected:
  void load(const Sensor& s, const std::vector<std::string>& objects) {
    engine.emplace();
    std::string scene = R"({"physics": {"gravity": [0, -9.81, 0]}, "objects": [)" + sensorJson(s);
    for (auto& o : objects) scene += ", " + o;
    scene += "]}";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
    // A listener that is no engine object: it stays through scene loads, as long as the test.
    PlatformTrigger::triggered().subscribe(static_cast<const void*>(this),
                                           [this](Vec3 scale) { raised.push_back(scale); });
  }
  SceneObject& find(const std::string& path) { return *(*engine)->scene().findByPath(path); }
  Rigidbody& platform() { return *find("Platform").getComponent<Rigidbody>(); }
  // Found by path: a dead runner's object is inactive.
  Player& runner() { return *find("Runner").getComponent<Player>(); }
  /// Steps until the event has been raised `n` times in all; the frames it took, or -1.
  int framesUntilRaised(size_t n, int limit = 300) {
    for (int i = 1; i <= limit; ++i) {
      engine->frames(1);
      if (raised.size() >= n) return i;
    }
    return -1;
  }

  std::optional<TestEngine> engine;
  std::vector<Vec3> raised;
};

TEST_F(PlatformTriggerTest, ReleasesForTheRightTagAtTheThresholdLengthOrAbove) {
  struct Case {
    const char* name;
    std::string entering;
    const char* setter;  // the object whose scale is raised, or null: no release
  };
  const char* tip = R"([{"name": "Tip", "tag": "Heavy", "components": [{"type": "BoxCollider"}]}])";
  const Case cases[] = {
      // The same length, axes swapped: no axis by axis comparison.
      {"length equal", dropJson("Crate", "Heavy", "[1.5, 0.5, 0.75]"), "Crate"},
      {"larger", dropJson("Crate", "Heavy", "[2, 2, 2]"), "Crate"},
      {"smaller", dropJson("Crate", "Heavy", "[1.5, 0.5, 0.74]"), nullptr},
      {"right size, wrong tag", dropJson("Crate", "heavy", "[2, 2, 2]"), nullptr},
      // The shape sits on an unscaled child of a grown object: the child's scale counts.
      {"unscaled child of a grown object", dropJson("Crate", "Heavy", "[3, 3, 3]", 2.5f, tip),
       nullptr},
      // And a grown child of a small, untagged object sets it off by itself.
      {"grown child of a small object",
       dropJson("Crate", "Untagged", "[0.1, 0.1, 0.1]", 2.5f,
                R"([{"name": "Tip", "tag": "Heavy", "scale": [20, 20, 20],
                     "components": [{"type": "BoxCollider"}]}])"),
       "Crate/Tip"},
      // The same child as a trigger volume: only a collision shape entering counts.
      {"grown trigger volume",
       dropJson("Crate", "Untagged", "[0.1, 0.1, 0.1]", 2.5f,
                R"([{"name": "Reach", "tag": "Heavy", "scale": [20, 20, 20],
                     "components": [{"type": "BoxCollider", "isTrigger": true}]}])"),
       nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    raised.clear();
    load({}, {c.entering});
    engine->frames(90);
    EXPECT_EQ(platform().isKinematic(), c.setter == nullptr);
    ASSERT_EQ(raised.size(), c.setter ? 1u : 0u);
    if (c.setter) {
      EXPECT_EQ(raised[0], find(c.setter).localScale());  // the vector, not its length
    }
  }
}

TEST_F(PlatformTriggerTest, HoldsThePlatformAsItsTypeSaysUntilTheRelease) {
  struct Case {
    const char* rigidType;
    const char* body;
    bool kinematicHeld;
    int constraintsHeld;
    bool kinematicFree;
    int constraintsFree;
  };
  const Case cases[] = {
      // Kinematic from the first frame whatever the data says; released by the flag alone.
      {"kinematic", R"("isKinematic": false, "constraints": 16)", true, 16, false, 16},
      {"kinematic", R"("isKinematic": true)", true, 0, false, 0},
      // The data's hold stays until the release clears the constraints, and nothing else.
      {"unconstraint", R"("isKinematic": false, "constraints": 126)", false, 126, false, 0},
      {"unconstraint", R"("isKinematic": true, "constraints": 126)", true, 126, true, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.rigidType) + ", " + c.body);
    raised.clear();
    load({.rigidType = c.rigidType, .platformBody = c.body},
         {dropJson("Crate", "Heavy", "[2, 2, 2]", 5.0f)});
    engine->frames(1);
    EXPECT_EQ(platform().isKinematic(), c.kinematicHeld);
    EXPECT_EQ(platform().constraints(), c.constraintsHeld);
    float heldY = platform().object().position().y;
    engine->frames(60);  // the crate is still above the sensor
    ASSERT_TRUE(raised.empty());
    EXPECT_FLOAT_EQ(platform().object().position().y, heldY);
    ASSERT_GT(framesUntilRaised(1), 0);
    EXPECT_EQ(platform().isKinematic(), c.kinematicFree);
    EXPECT_EQ(platform().constraints(), c.constraintsFree);
    engine->frames(30);
    EXPECT_EQ(platform().object().position().y < heldY - 0.1f, !c.kinematicFree);
  }
}

TEST_F(PlatformTriggerTest, KillsTheRunnerSixTenthsOfASecondAfterEachRelease) {
  // Two crates: the second enters about two seconds after the first.
  load({.forPlayer = true},
       {dropJson("First", "Heavy", "[2, 2, 2]"), dropJson("Second", "Heavy", "[2, 2, 2]", 5.5f)});
  ASSERT_GT(framesUntilRaised(1), 0);
  engine->frames(33);  // 0.55 s
  EXPECT_EQ(runner().playerState, Player::State::Run);
  EXPECT_FALSE(runner().DieNoForce());
  engine->frames(6);  // 0.65 s: ordered to die, and dead at its next frame, hit points or not
  EXPECT_EQ(runner().playerState, Player::State::Dead);
  EXPECT_TRUE(runner().DieNoForce());
  EXPECT_TRUE(runner().IsDead());
  EXPECT_FALSE(runner().object().activeSelf());

  // The second release orders a dead runner to die again: the order arrives, nothing more.
  runner().DieNoForce(false);
  ASSERT_GT(framesUntilRaised(2), 0);
  engine->frames(39);
  EXPECT_TRUE(runner().DieNoForce());
  EXPECT_EQ(runner().playerState, Player::State::Dead);
  EXPECT_FALSE(platform().isKinematic());
}

TEST_F(PlatformTriggerTest, LeavesTheRunnerAloneWithoutForPlayer) {
  load({}, {dropJson("Crate", "Heavy", "[2, 2, 2]")});
  ASSERT_GT(framesUntilRaised(1), 0);
  engine->frames(90);
  EXPECT_EQ(runner().playerState, Player::State::Run);
  EXPECT_FALSE(runner().DieNoForce());
}

// A component that listens to the event as a ball does, by identity, and counts the calls.
struct Listener : Component {
  void onStart() override { PlatformTrigger::triggered().subscribe(this, &Listener::Heard); }
  void onDestroy() override { PlatformTrigger::triggered().unsubscribe(this, &Listener::Heard); }
  void Heard(Vec3) { ++heard; }
  int heard = 0;
};

TEST_F(PlatformTriggerTest, TheEventOutlivesASceneLoadAndDropsTheDestroyedListener) {
  TypeRegistry::global().add<Listener>("TestTriggerListener");
  const std::string ear = R"({"name": "Ear", "components": [{"type": "TestTriggerListener"}]})";
  load({}, {ear});
  engine->frames(1);
  auto subscribers = [&] {
    return snapshot(**engine)["statics"]["PlatformTrigger"]["triggered"]["subscribers"];
  };
  EXPECT_EQ(subscribers(), 2);  // the ear and the test
  Ref<Listener> first = (*engine)->scene().findObjectOfType<Listener>();
  (*engine)->scene().destroy(first->object());
  engine->frames(1);
  EXPECT_FALSE(first);
  EXPECT_EQ(subscribers(), 1);

  // A new scene on the same engine: the event, and the test's listener in it, are still there.
  std::string error;
  ASSERT_TRUE(test::loadSceneText(**engine,
                                  R"({"objects": [)" + sensorJson({}) + ", " + ear + ", " +
                                      dropJson("Crate", "Heavy", "[2, 2, 2]") + "]}",
                                  error))
      << error;
  ASSERT_GT(framesUntilRaised(1), 0);
  EXPECT_EQ(subscribers(), 2);
  EXPECT_EQ((*engine)->scene().findObjectOfType<Listener>()->heard, 1);
  // The next load takes the second ear with its scene; a raise no longer reaches it.
  Ref<Listener> second = (*engine)->scene().findObjectOfType<Listener>();
  ASSERT_TRUE(test::loadSceneText(**engine, R"({"objects": []})", error)) << error;
  engine->frames(1);
  EXPECT_FALSE(second);
  EXPECT_EQ(subscribers(), 1);
  PlatformTrigger::triggered().raise(Vec3(1.0f));
  EXPECT_EQ(raised.size(), 2u);
}

}  // namespace
}  // namespace swell
