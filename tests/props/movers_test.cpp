// Movers driving themselves: the speed they gain per physics step of growth and its limit, the
// drag they take on once large, driving, stopping and coasting, and wheels that switch the drive
// on and off as they touch and leave what is under them.
#include "props/moving_object.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "props/wheel_collision.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

// One frame of 1/50 s is exactly one physics step of the engine's 0.02 s.
constexpr double kStepFps = 50.0;
constexpr float kStep = 0.02f;

class MoversTest : public ::testing::Test {
 protected:
  void load(const std::string& objects, const char* gravity = "[0, 0, 0]") {
    engine.emplace();
    std::string scene = std::string(R"({"physics": {"gravity": )") + gravity +
                        R"(}, "objects": [)" + objects + "]}";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
  }
  void steps(int n) { engine->frames(n, kStepFps); }
  SceneObject& find(const char* path) { return *(*engine)->scene().findByPath(path); }
  MovingObject& mover() { return *(*engine)->scene().findObjectOfType<MovingObject>(); }
  Rigidbody& body() { return *mover().object().getComponent<Rigidbody>(); }

  std::optional<TestEngine> engine;
};

// A floating mover facing +x (turned a quarter about y), so that its drive shows it follows the
// object's own forward axis; `settings` are extra MovingObject fields, each followed by a comma.
std::string floater(const std::string& settings, int speedLimit = 5) {
  return R"({"name": "Mover", "euler": [0, 90, 0], "components": [
      {"type": "Rigidbody", "useGravity": false},
      {"type": "MovingObject", )" +
         settings + R"( "speed": 2, "speedLimit": )" + std::to_string(speedLimit) + "}]}";
}

TEST_F(MoversTest, EachStepThatSeesGrowthAddsTheWholeZScaleUntilTheLimitIsPassed) {
  load(floater(R"("canMove": true,)"));
  SceneObject& o = find("Mover");
  // z scale set before each step (0 leaves it alone), and the speed after that step.
  struct Step {
    float z;
    float speed;
  };
  const Step plan[] = {
      {0.0f, 2.0f},                   // not grown yet
      {1.05f, 3.05f},                 // the current z scale, not the growth of 0.05
      {0.0f, 3.05f},                  // no growth in this step
      {1.1f, 4.15f},  {1.0f, 4.15f},  // shrinking adds nothing, and the largest z seen stays 1.1
      {1.1f, 4.15f},                  // back to the largest seen: not larger
      {1.2f, 5.35f},                  // below the limit before the addition, so it ends above it
      {1.3f, 5.35f},                  // at or above the limit: no more gain
  };
  float vx = 0.0f;
  for (auto& s : plan) {
    if (s.z > 0.0f) o.setLocalScale(Vec3(1.0f, 1.0f, s.z));
    steps(1);
    EXPECT_NEAR(mover().speed, s.speed, 1e-5f) << "after z " << s.z;
    // The drive of the step already uses the speed that step gained.
    vx += s.speed * kStep;
    EXPECT_NEAR(body().velocity().x, vx, 1e-4f);
    EXPECT_NEAR(body().velocity().z, 0.0f, 1e-4f);
  }
  EXPECT_FLOAT_EQ(mover().oldZScale, 1.2f);
}

TEST_F(MoversTest, SpeedStaysWhenNotGrownAtTheLimitOrSwitchedOff) {
  struct Case {
    const char* name;
    std::string settings;
    int speedLimit;
    Vec3 grownTo;
    float speed;
  };
  const Case cases[] = {
      {"never grown", "", 5, Vec3(1.0f), 2.0f},
      {"grown with the switch off", R"("changeSpeedOnSize": false,)", 5, Vec3(2.0f), 2.0f},
      {"grown in x and y only", "", 5, Vec3(2.0f, 3.0f, 1.0f), 2.0f},
      {"grown, already at the limit", "", 2, Vec3(2.0f), 2.0f},
      {"grown", "", 5, Vec3(1.0f, 1.0f, 1.5f), 3.5f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(floater(R"("canMove": true, )" + c.settings, c.speedLimit));
    steps(3);
    find("Mover").setLocalScale(c.grownTo);
    steps(20);
    EXPECT_FLOAT_EQ(mover().speed, c.speed);
  }
}

TEST_F(MoversTest, DragChangesOnceTheWholeScaleIsLongEnoughAndStays) {
  // Thresholds against the unit scale, from the first step: none at all, one of the same length
  // (at least is enough), and one just longer.
  struct Case {
    const char* threshold;
    bool applied;
  };
  for (const Case& c :
       {Case{"[0, 0, 0]", true}, Case{"[1, 1, 1]", true}, Case{"[1, 1, 1.01]", false}}) {
    SCOPED_TRACE(c.threshold);
    load(floater(std::string(R"("changeDragOnSize": true, "dragToChange": 3,
                                "angularDragToChange": 4, "changedOnSize": )") +
                 c.threshold + ","));
    EXPECT_FLOAT_EQ(body().drag(), 0.0f);
    steps(1);
    EXPECT_FLOAT_EQ(body().drag(), c.applied ? 3.0f : 0.0f);
    EXPECT_FLOAT_EQ(body().angularDrag(), c.applied ? 4.0f : 0.05f);
  }

  // A threshold of length 2, against a scale of length sqrt(3), met by growth in x alone.
  load(floater(R"("changeDragOnSize": true, "dragToChange": 3, "angularDragToChange": 4,
                  "changedOnSize": [0, 0, 2],)"));
  steps(5);
  EXPECT_FLOAT_EQ(body().drag(), 0.0f);
  EXPECT_FLOAT_EQ(body().angularDrag(), 0.05f);
  find("Mover").setLocalScale(Vec3(1.5f, 1.0f, 1.0f));
  steps(1);
  EXPECT_FLOAT_EQ(body().drag(), 3.0f);
  EXPECT_FLOAT_EQ(body().angularDrag(), 4.0f);
  // Shrunk below the threshold again, it keeps its large-size drag.
  find("Mover").setLocalScale(Vec3(1.0f));
  steps(5);
  EXPECT_FLOAT_EQ(body().drag(), 3.0f);
  EXPECT_FLOAT_EQ(mover().speed, 2.0f);
}

TEST_F(MoversTest, AMoverThatMayNotDriveStopsOrCoasts) {
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopImmediately" : "coasting");
    load(std::string(R"({"name": "Mover", "components": [
        {"type": "Rigidbody", "useGravity": false, "velocity": [0, 0, 3]},
        {"type": "MovingObject", "speed": 2, "speedLimit": 5, "stopImmediately": )") +
         (stop ? "true" : "false") + "}]}");
    for (int i = 0; i < 3; ++i) {
      steps(1);
      EXPECT_NEAR(body().velocity().z, stop ? 0.0f : 3.0f, 1e-5f);
      // Knocked from outside, it is held again at the next step.
      body().setVelocity(Vec3(1.0f, 0.0f, 3.0f));
    }
    // Allowed to drive, it does so from the next step, and the hold is gone.
    mover().CanMove(true);
    steps(1);
    EXPECT_NEAR(body().velocity().z, 3.0f + 2.0f * kStep, 1e-5f);
    EXPECT_NEAR(body().velocity().x, 1.0f, 1e-5f);
  }
}

TEST_F(MoversTest, AMoverThatWaitsWhileGrowingSetsOffOnlyOnceTheGrowthStops) {
  // 0.1 s is five steps. Growth in every step holds it, whatever it was doing; a sixth step
  // without growth lets it drive.
  load(floater(R"("canMove": true, "waitWhileGrowing": 0.1,)", 100));
  SceneObject& o = find("Mover");
  steps(3);
  EXPECT_GT(body().velocity().x, 0.0f) << "not grown yet, it drives";
  for (int i = 1; i <= 10; ++i) {
    o.setLocalScale(Vec3(1.0f, 1.0f, 1.0f + 0.1f * float(i)));
    steps(1);
    EXPECT_TRUE(mover().waiting);
    EXPECT_NEAR(glm::length(body().velocity()), 0.0f, 1e-5f) << "grown in step " << i;
  }
  // The speed gained while held is kept for the start.
  EXPECT_GT(mover().speed, 2.0f);
  for (int i = 1; i <= 5; ++i) {
    steps(1);
    EXPECT_TRUE(mover().waiting) << i << " steps after the growth";
  }
  steps(1);
  EXPECT_FALSE(mover().waiting);
  EXPECT_NEAR(body().velocity().x, mover().speed * kStep, 1e-4f);
  // Shrunk, or grown back to the largest size it had, it does not wait again.
  o.setLocalScale(Vec3(1.0f));
  steps(1);
  o.setLocalScale(Vec3(1.0f, 1.0f, 2.0f));
  steps(1);
  EXPECT_FALSE(mover().waiting);

  // Off the ground it is not held: a mover that may not drive keeps its fall.
  load(floater(R"("canMove": false, "waitWhileGrowing": 0.1,)", 100));
  body().setVelocity(Vec3(0.0f, -3.0f, 1.0f));
  find("Mover").setLocalScale(Vec3(2.0f));
  steps(1);
  EXPECT_FALSE(mover().waiting);
  EXPECT_NEAR(body().velocity().y, -3.0f, 1e-5f);
  EXPECT_NEAR(body().velocity().z, 1.0f, 1e-5f);
}

// A cart whose one wheel, a sphere on a child, reports to it; it drives harder than the ground's
// friction holds it back. `wheel` holds extra WheelCollision settings, each followed by a comma.
std::string cart(Vec3 at, bool gravity, const std::string& wheel = "") {
  char pos[96];
  std::snprintf(pos, sizeof pos, "[%g, %g, %g]", double(at.x), double(at.y), double(at.z));
  return std::string(R"({"id": "cart", "name": "Cart", "position": )") + pos +
         R"(, "components": [
      {"type": "Rigidbody", "constraints": 112, "useGravity": )" +
         (gravity ? "true" : "false") + R"(},
      {"type": "MovingObject", "speed": 6, "speedLimit": 0}],
    "children": [{"name": "Wheel", "components": [
      {"type": "SphereCollider", "radius": 0.25},
      {"type": "WheelCollision", )" +
         wheel + R"( "parent": {"ref": "cart", "component": "MovingObject"}}]}]})";
}

// A box from `z0` to `z1` along z, one metre wide, its top at y = 0.
std::string slab(const char* name, float z0, float z1, bool trigger) {
  char s[400];
  std::snprintf(s, sizeof s, R"({"id": "%s", "name": "%s", "position": [0, -0.5, %g],
      "scale": [1, 1, %g], "components": [{"type": "BoxCollider", "isTrigger": %s}]})",
                name, name, double((z0 + z1) / 2), double(z1 - z0), trigger ? "true" : "false");
  return s;
}

TEST_F(MoversTest, AWheelDrivesOnlyWhileItsTouchLasts) {
  // On solid ground; lifted clear of it, and let fall back.
  load(slab("Ground", -50, 50, false) + ", " + cart(Vec3(0.0f, 0.25f, 0.0f), true),
       "[0, -9.81, 0]");
  EXPECT_FALSE(mover().CanMove());
  steps(1);  // the touch begins: nothing yet
  EXPECT_FALSE(mover().CanMove());
  steps(1);  // it lasts
  EXPECT_TRUE(mover().CanMove());
  steps(10);
  EXPECT_GT(body().velocity().z, 0.0f);

  find("Cart").setPosition(Vec3(0.0f, 3.0f, body().object().position().z));
  steps(1);  // the step that parts them ends the touch; it still drove
  EXPECT_FALSE(mover().CanMove());
  float vz = body().velocity().z;
  steps(20);
  EXPECT_NEAR(body().velocity().z, vz, 1e-5f);  // falling, with no drive
  steps(30);
  EXPECT_TRUE(mover().CanMove());
  EXPECT_GT(body().velocity().z, vz);
}

TEST_F(MoversTest, TriggerVolumesCountAsGround) {
  // Floating with no gravity through two trigger slabs with a gap between them: it drives in the
  // first, coasts at a constant speed over the gap, and drives again in the second.
  load(slab("First", -1, 1, true) + ", " + slab("Second", 3, 6, true) + ", " +
       cart(Vec3(0.0f, 0.0f, 0.0f), false));
  auto z = [&] { return body().object().position().z; };
  int guard = 0;
  while (z() < 1.3f && ++guard < 500) steps(1);
  EXPECT_FALSE(mover().CanMove());
  float vz = body().velocity().z;
  EXPECT_GT(vz, 0.0f);
  while (z() < 2.7f && ++guard < 500) steps(1);
  EXPECT_NEAR(body().velocity().z, vz, 1e-5f);
  while (z() < 3.3f && ++guard < 500) steps(1);
  steps(2);
  EXPECT_TRUE(mover().CanMove());
  EXPECT_GT(body().velocity().z, vz);
}

TEST_F(MoversTest, AWheelPassesThroughTheCollidersItIgnores) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ground ignored" : "ground not ignored");
    load(
        slab("Ground", -5, 5, false) + ", " +
            cart(Vec3(0.0f, 0.5f, 0.0f), true,
                 ignore ? R"("ignoreList": [{"ref": "Ground", "component": "BoxCollider"}],)" : ""),
        "[0, -9.81, 0]");
    // The cart may not drive here, so that only the fall shows.
    mover().speed = 0.0f;
    steps(60);
    float y = body().object().position().y;
    if (ignore) {
      EXPECT_LT(y, -2.0f);
      EXPECT_FALSE(mover().CanMove());
    } else {
      EXPECT_NEAR(y, 0.25f, 0.05f);
      EXPECT_TRUE(mover().CanMove());
    }
  }
}

}  // namespace
}  // namespace swell
