// Growth changing the physics of a level: bodies held until a weight is heavy enough, bodies
// whose mass and drag change when hit hard, and objects that take on another's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "props/follow_scale.h"
#include "props/physic_drags.h"
#include "props/trigger_on_size.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

std::string num(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", double(v));
  return s;
}

class PropsTest : public ::testing::Test {
 protected:
  void load(const std::vector<std::string>& objects) {
    engine.emplace();
    std::string scene = R"({"physics": {"gravity": [0, -9.81, 0]}, "objects": [)";
    for (size_t i = 0; i < objects.size(); ++i) scene += (i ? ", " : "") + objects[i];
    scene += "]}";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
  }
  SceneObject& find(const char* path) { return *(*engine)->scene().findByPath(path); }
  Rigidbody& body(const char* path) { return *find(path).getComponent<Rigidbody>(); }

  std::optional<TestEngine> engine;
};

// ---- TriggerOnSize ----

struct Hold {
  std::string trigger;  // TriggerOnSize settings, each followed by a comma
  std::string body = R"("isKinematic": false)";
  std::vector<float> weights;  // masses of the watched bodies, in list order
  float threshold = 5.0f;
};

// A held box three metres up, and the weights it watches: kinematic, so that only their mass
// matters.
std::vector<std::string> holdScene(const Hold& h) {
  std::string list;
  std::vector<std::string> objects;
  for (size_t i = 0; i < h.weights.size(); ++i) {
    std::string id = "w" + std::to_string(i);
    list += (i ? ", " : "") + std::string(R"({"ref": ")") + id + R"(", "component": "Rigidbody"})";
    objects.push_back(R"({"id": ")" + id + R"(", "name": "Weight)" + std::to_string(i) +
                      R"(", "position": [)" + std::to_string(3 * i + 5) + R"(, 0, 0],
      "components": [{"type": "Rigidbody", "isKinematic": true, "mass": )" +
                      num(h.weights[i]) + R"(}, {"type": "BoxCollider"}]})");
  }
  objects.push_back(R"({"name": "Held", "position": [0, 3, 0], "components": [
      {"type": "Rigidbody", )" +
                    h.body + R"(}, {"type": "BoxCollider"},
      {"type": "TriggerOnSize", )" +
                    h.trigger + R"( "triggerObject": [)" + list + R"(],
       "massGreaterThan": )" +
                    num(h.threshold) + "}]}");
  return objects;
}

TEST_F(PropsTest, TriggerOnSizeReleasesOnceAnyWatchedBodyIsHeavyEnough) {
  struct Case {
    const char* name;
    std::vector<float> weights;
    bool released;
  };
  const float t = 5.0f;
  const Case cases[] = {
      {"exactly at the threshold", {t}, true}, {"just below", {std::nextafter(t, 0.0f)}, false},
      {"nothing watched", {}, false},          {"the second of two", {1.0f, 9.0f}, true},
      {"two light ones", {1.0f, 4.9f}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hold h{.trigger = R"("kinematicToggle": true,)", .weights = c.weights, .threshold = t};
    load(holdScene(h));
    Rigidbody& held = body("Held");
    // Already heavy at the start: released in the very first frame, before any physics step.
    engine->frames(1);
    EXPECT_EQ(held.isKinematic(), !c.released);
    engine->frames(60);
    EXPECT_EQ(held.isKinematic(), !c.released);
    EXPECT_EQ(find("Held").position().y < 2.0f, c.released);
  }
}

TEST_F(PropsTest, TriggerOnSizeInvertsTheLevelDatasKinematicFlagBeforeTheFirstStep) {
  struct Case {
    const char* name;
    std::string trigger;
    bool dataKinematic;
    bool falls;
  };
  const Case cases[] = {
      {"dynamic in the data, toggled: held", R"("kinematicToggle": true,)", false, false},
      {"kinematic in the data, toggled: falls", R"("kinematicToggle": true,)", true, true},
      {"dynamic, not toggled: falls", "", false, true},
      {"kinematic, not toggled: held", "", true, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hold h{.trigger = c.trigger,
           .body = std::string(R"("isKinematic": )") + (c.dataKinematic ? "true" : "false"),
           .weights = {1.0f}};
    load(holdScene(h));
    engine->frames(30);
    EXPECT_EQ(body("Held").isKinematic(), !c.falls);
    // Held means not a millimetre lower: the body never ran a dynamic step.
    if (c.falls)
      EXPECT_LT(find("Held").position().y, 2.0f);
    else
      EXPECT_EQ(find("Held").position().y, 3.0f);
  }
}

TEST_F(PropsTest, TriggerOnSizeReleasesByEitherHoldOrBoth) {
  struct Case {
    const char* name;
    std::string trigger;
    int constraints;
    bool falls;
  };
  const Case cases[] = {
      {"unconstraint frees a frozen body", R"("unconstraint": true,)", kFreezeAll, true},
      {"unconstraint, position frozen only", R"("unconstraint": true,)", kFreezePosition, true},
      {"both holds", R"("kinematicToggle": true, "unconstraint": true,)", kFreezeAll, true},
      {"toggle alone leaves the constraints", R"("kinematicToggle": true,)", kFreezeAll, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Hold h{.trigger = c.trigger,
           .body = R"("isKinematic": false, "constraints": )" + std::to_string(c.constraints),
           .weights = {1.0f}};
    load(holdScene(h));
    Rigidbody& held = body("Held");
    // Held long enough for a frozen body to fall asleep where it hangs.
    engine->frames(180);
    EXPECT_EQ(find("Held").position().y, 3.0f);
    EXPECT_EQ(held.constraints(), c.constraints);

    body("Weight0").setMass(5.0f);  // the beam has grown it to the threshold
    engine->frames(1);
    EXPECT_FALSE(held.isKinematic());
    EXPECT_EQ(held.constraints(), c.falls ? 0 : c.constraints);
    // Free at once: falling within the next few steps, not once something happens to wake it.
    engine->frames(3);
    EXPECT_EQ(held.velocity().y < -0.1f, c.falls) << held.velocity().y;
  }
}

TEST_F(PropsTest, TriggerOnSizeReappliesTheReleaseWhileHeavyAndNeverHoldsAgain) {
  Hold h{.trigger = R"("kinematicToggle": true, "unconstraint": true,)",
         .body = R"("isKinematic": false, "constraints": 126)",
         .weights = {9.0f}};
  load(holdScene(h));
  engine->frames(2);
  Rigidbody& held = body("Held");
  ASSERT_FALSE(held.isKinematic());
  // Something else takes hold of it again while the weight is still heavy: let go next frame.
  held.setIsKinematic(true);
  held.setConstraints(kFreezeAll);
  engine->frames(1);
  EXPECT_FALSE(held.isKinematic());
  EXPECT_EQ(held.constraints(), 0);
  // The weight gets light again: the body stays free and keeps falling.
  body("Weight0").setMass(1.0f);
  float y = find("Held").position().y;
  engine->frames(20);
  EXPECT_FALSE(held.isKinematic());
  EXPECT_LT(find("Held").position().y, y - 0.1f);
}

TEST_F(PropsTest, TriggerOnSizeThatWaitsReleasesOnlyOnceTheWeightHasStoppedGrowing) {
  // Heavy from the start, but never yet seen to stay: the wait runs from the first look.
  Hold h{.trigger = R"("kinematicToggle": true, "waitWhileGrowing": 0.25,)", .weights = {9.0f}};
  load(holdScene(h));
  Rigidbody& held = body("Held");
  engine->frames(10, 60.0);
  EXPECT_TRUE(held.isKinematic());
  engine->frames(10, 60.0);
  EXPECT_FALSE(held.isKinematic()) << "a third of a second without growth";

  // Grown past the threshold and on: held every frame it grows, and a quarter of a second after.
  load(holdScene(
      {.trigger = R"("kinematicToggle": true, "waitWhileGrowing": 0.25,)", .weights = {1.0f}}));
  Rigidbody& again = body("Held");
  for (int f = 0; f < 60; ++f) {
    body("Weight0").setMass(1.0f + 0.2f * float(f));
    engine->frames(1, 60.0);
    ASSERT_TRUE(again.isKinematic()) << "growing, frame " << f;
  }
  engine->frames(14, 60.0);
  EXPECT_TRUE(again.isKinematic());
  engine->frames(2, 60.0);
  EXPECT_FALSE(again.isKinematic());
  // Light again it stays free, as without the wait.
  body("Weight0").setMass(1.0f);
  engine->frames(5, 60.0);
  EXPECT_FALSE(again.isKinematic());
}

// ---- PhysicDrags ----

struct Drags {
  std::string settings;  // PhysicDrags settings after forceToChange, each preceded by a comma
  float shotSpeed = 0.0f;
};

// A block floating at the origin and a ball flying into it from the side, both without gravity.
std::vector<std::string> dragsScene(const Drags& d) {
  return {R"({"name": "Block", "components": [
      {"type": "Rigidbody", "useGravity": false, "mass": 2, "drag": 0.5, "angularDrag": 0.25},
      {"type": "BoxCollider"},
      {"type": "PhysicDrags", "forceToChange": 3)" +
              d.settings + "}]}",
          R"({"name": "Shot", "position": [-2, 0, 0], "components": [
      {"type": "Rigidbody", "useGravity": false, "velocity": [)" +
              num(d.shotSpeed) + R"(, 0, 0]}, {"type": "SphereCollider", "radius": 0.3}]})"};
}

TEST_F(PropsTest, PhysicDragsChangesWhatIsFlaggedOnAHardEnoughHit) {
  const std::string all = R"(, "changeMass": true, "changeMassTo": 7,
      "changeDrag": true, "changeDragTo": 4, "changeAngularDrag": true, "changeAngularDragTo": 3)";
  struct Case {
    const char* name;
    std::string settings;
    float speed;
    float mass, drag, angularDrag;  // after the hit
  };
  const Case cases[] = {
      {"exactly at the threshold", all, 3.0f, 7, 4, 3},
      {"just below", all, std::nextafter(3.0f, 0.0f), 2, 0.5f, 0.25f},
      {"mass only", R"(, "changeMass": true, "changeMassTo": 7, "changeDragTo": 4)", 5, 7, 0.5f,
       0.25f},
      {"drag only", R"(, "changeDrag": true, "changeDragTo": 4, "changeMassTo": 7)", 5, 2, 4,
       0.25f},
      {"angular drag only", R"(, "changeAngularDrag": true, "changeAngularDragTo": 3)", 5, 2, 0.5f,
       3},
      {"no flag", R"(, "changeMassTo": 7, "changeDragTo": 4, "changeAngularDragTo": 3)", 5, 2, 0.5f,
       0.25f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(dragsScene({c.settings, c.speed}));
    engine->frames(60);
    Rigidbody& block = body("Block");
    EXPECT_GT(block.velocity().x, 0.1f);  // it was hit
    EXPECT_EQ(block.mass(), c.mass);
    EXPECT_EQ(block.drag(), c.drag);
    EXPECT_EQ(block.angularDrag(), c.angularDrag);
  }
}

TEST_F(PropsTest, PhysicDragsHearsOnlyTheBeginOfEachContact) {
  // The block settles on a floor, then slides along it and is lifted off it fast: the lasting
  // contact and its end are far above the threshold, and change nothing.
  load({R"({"name": "Floor", "position": [0, -0.5, 0], "scale": [40, 1, 40],
             "components": [{"type": "BoxCollider"}]})",
        R"({"name": "Block", "position": [0, 0.5, 0], "components": [
      {"type": "Rigidbody", "mass": 2}, {"type": "BoxCollider"},
      {"type": "PhysicDrags", "forceToChange": 3, "changeMass": true, "changeMassTo": 7}]})"});
  Rigidbody& block = body("Block");
  engine->frames(30);
  block.setVelocity({8.0f, 0.0f, 0.0f});
  engine->frames(10);
  EXPECT_GT(block.velocity().x, 3.0f);
  block.setVelocity({0.0f, 12.0f, 0.0f});
  engine->frames(10);
  EXPECT_GT(find("Block").position().y, 2.0f);
  EXPECT_EQ(block.mass(), 2.0f);
  // Falling back onto the floor from that height is a hard new contact.
  engine->frames(160);
  EXPECT_EQ(block.mass(), 7.0f);
  // ... and every later hard contact applies the change again.
  block.setMass(2.0f);
  block.setVelocity({0.0f, 12.0f, 0.0f});
  engine->frames(180);
  EXPECT_EQ(block.mass(), 7.0f);
}

// ---- FollowScale ----

TEST_F(PropsTest, FollowScaleCopiesAllThreeAxesOfTheLocalScaleEveryPhysicsStep) {
  load({R"({"name": "Leader", "scale": [1, 2, 3], "components": [{"type": "FollowScale",
      "followingObjects": [{"ref": "a"}, {"ref": "b"}]}]})",
        R"({"id": "a", "name": "Twin", "position": [4, 0, 0], "scale": [0.5, 0.5, 0.5],
      "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider"}]})",
        R"({"name": "Parent", "scale": [2, 2, 2], "position": [-4, 0, 0],
      "children": [{"id": "b", "name": "Child", "components": [{"type": "BoxCollider"}]}]})"});
  SceneObject& leader = find("Leader");
  SceneObject& twin = find("Twin");
  SceneObject& child = find("Parent/Child");
  // At 50 frames per second each frame runs exactly one physics step.
  engine->frames(1, 50.0);
  EXPECT_EQ(twin.localScale(), Vec3(1, 2, 3));
  EXPECT_EQ(child.localScale(), Vec3(1, 2, 3));  // local, not the world scale
  EXPECT_EQ(find("Parent").localScale(), Vec3(2, 2, 2));

  for (Vec3 s : {Vec3(1.2f, 2.4f, 3.6f), Vec3(0.7f, 0.1f, 5.0f)}) {
    leader.setLocalScale(s);
    engine->frames(1, 50.0);
    EXPECT_EQ(twin.localScale(), s);
    EXPECT_EQ(child.localScale(), s);
  }
  // Between physics steps nothing is copied.
  leader.setLocalScale({9, 9, 9});
  engine->frames(1, 1000.0);
  EXPECT_EQ(twin.localScale(), Vec3(0.7f, 0.1f, 5.0f));
}

}  // namespace
}  // namespace swell
