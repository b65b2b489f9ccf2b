// The ball that throws itself onto its target when a platform lets go for an object of the right
// size: the launch velocity against the ballistic formula, the size bounds, the single throw, and
// the targets no arc reaches.
#include "props/basket_ball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "props/platform_trigger.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

// Not the usual 9.81, so that a launch speed shows where its gravity came from.
constexpr double kGravity = 12.0;

// Formats a vector as a JSON array for the scene text. Nine significant digits are enough for a
// float to read back as the same value, so the scene's numbers match those the tests calculate
// with.
std::string vec(Vec3 v) {
  char s[96];
  std::snprintf(s, sizeof s, "[%.9g, %.9g, %.9g]", double(v.x), double(v.y), double(v.z));
  return s;
}

// The defaults give easy numbers: the target is level with the ball and 5 away horizontally (3 and
// 4 make 5).
struct Throw {
  Vec3 target{3.0f, 1.0f, 4.0f};  // the ball sits at [0, 1, 0]
  float angle = 30.0f;
  // The two bounds have lengths 1 and 2 but lie on different axes, so the tests only pass if sizes
  // are compared by length and not axis by axis.
  Vec3 minSize{0.0f, 0.0f, 1.0f};
  Vec3 maxSize{0.0f, 2.0f, 0.0f};
};

class BasketBallTest : public ::testing::Test {
 protected:
  // Builds a new engine on each call, so one test can load several scenes in turn. The text in
  // `more` is spliced into the objects array straight after the ball, so it has to begin with a
  // comma. A failed ASSERT here leaves only this function, not the calling test.
  void load(const Throw& t, const std::string& more = "") {
    engine.emplace();
    std::string scene = R"({"physics": {"gravity": [0, -12, 0]}, "objects": [
      {"id": "target", "name": "Target", "position": )" +
                        vec(t.target) + R"(},
      {"name": "Ball", "position": [0, 1, 0], "scale": [0.3, 0.3, 0.3], "components": [
        {"type": "Rigidbody", "mass": 3, "useGravity": true},
        {"type": "SphereCollider"},
        {"type": "BasketBall", "myTarget": {"ref": "target"}, "shootAngle": )" +
                        std::to_string(t.angle) + R"(, "minSize": )" + vec(t.minSize) +
                        R"(, "maxSize": )" + vec(t.maxSize) + "}]}" + more + "]}";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
    engine->frames(1);  // the ball subscribes before its first frame
  }
  // Looks the ball up on each call and dereferences the result unchecked, so it must not be used
  // once the ball has been destroyed.
  BasketBall& ball() { return *(*engine)->scene().findObjectOfType<BasketBall>(); }
  Rigidbody& body() { return *ball().rb; }
  // Counts whole-line matches, so the expected text must be exact.
  int logged(const std::string& line) {
    return int(std::count(engine->log().begin(), engine->log().end(), line));
  }

  std::optional<TestEngine> engine;
};

TEST_F(BasketBallTest, LaunchesAlongTheElevationWithTheFormulasSpeed) {
  struct Case {
    const char* name;
    Vec3 target;
    float angle;
  };
  const Case cases[] = {
      {"level target, 30 degrees", {3.0f, 1.0f, 4.0f}, 30.0f},
      {"level target, 50 degrees", {-6.0f, 1.0f, 8.0f}, 50.0f},
      {"raised target", {3.0f, 3.5f, 4.0f}, 45.0f},
      {"lowered target", {0.0f, -1.0f, -5.0f}, 30.0f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load({.target = c.target, .angle = c.angle});
    // Raises the event by hand, with no platform in the scene. The length 1.5 lies midway between
    // the default bounds.
    PlatformTrigger::triggered().raise(Vec3(0.0f, 1.5f, 0.0f));
    ASSERT_TRUE(ball().launched);
    // Worked out apart from the game: the formula in double precision.
    double dx = c.target.x, dz = c.target.z, h = c.target.y - 1.0;
    double dist = std::hypot(dx, dz), a = c.angle * M_PI / 180.0;
    // With a level target h is 0 and the speed is sqrt(dist * g / sin 2a): 5 * 12 / sin 60° is
    // about 69.3, giving 8.32. For the raised target it is (5 + 2.5) * 12 / 1 = 90, giving about
    // 9.49.
    double speed = std::sqrt((dist + h / std::tan(a)) * kGravity / std::sin(2 * a));
    Vec3 v = body().velocity();
    EXPECT_NEAR(glm::length(v), speed, 1e-4 * speed);
    EXPECT_NEAR(std::atan2(v.y, std::hypot(v.x, v.z)), a, 1e-5);
    // The ball starts at x = z = 0, so the target's own x and z give the heading.
    EXPECT_NEAR(std::atan2(v.x, v.z), std::atan2(dx, dz), 1e-5);
  }
}

TEST_F(BasketBallTest, ALevelThrowComesDownOnTheTargetWhateverTheBallWeighs) {
  load({.target = {3.0f, 1.0f, 4.0f}});
  float speed = std::sqrt(5.0f * float(kGravity) / std::sin(60.0f * float(M_PI) / 180.0f));
  PlatformTrigger::triggered().raise(Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_NEAR(glm::length(body().velocity()), speed, 1e-3f);
  // Flight time 2 v sin 30° / g, a little under a second; the nearest pass is on the target.
  float nearest = 1e9f;
  // The ball flies on past the target and is seen only once a frame, so the smallest distance is
  // kept and the tolerance leaves room for the gap between two samples.
  for (int i = 0; i < 90; ++i) {
    engine->frames(1);
    nearest = std::min(nearest, glm::length(ball().object().position() - Vec3(3, 1, 4)));
  }
  EXPECT_LT(nearest, 0.15f);
}

TEST_F(BasketBallTest, ThrowsForSizesWithinTheInclusiveBoundsOnly) {
  struct Case {
    const char* name;
    Vec3 size;
    bool throws;
  };
  // Only the length counts: [1, 1, 0.5] has length 1.5 and passes. The nextafter values are the
  // closest floats outside each bound, which pins both comparisons as inclusive.
  const Case cases[] = {
      {"at the lower bound", {1.0f, 0.0f, 0.0f}, true},
      {"at the upper bound", {0.0f, 0.0f, 2.0f}, true},
      {"between", {1.0f, 1.0f, 0.5f}, true},
      {"just under", {std::nextafter(1.0f, 0.0f), 0.0f, 0.0f}, false},
      {"just over", {0.0f, std::nextafter(2.0f, 3.0f), 0.0f}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load({});
    PlatformTrigger::triggered().raise(c.size);
    EXPECT_EQ(ball().launched, c.throws);
    // A launch here is about 8.3, while a ball that was not thrown has only the little speed
    // gravity gave it during load, so 5 separates the two.
    EXPECT_EQ(glm::length(body().velocity()) > 5.0f, c.throws);
    EXPECT_EQ(logged("Bigger or smaller than min and max size"), c.throws ? 0 : 1);
  }
}

TEST_F(BasketBallTest, IsThrownOnceThenEveryReleaseOnlyLogs) {
  load({});
  PlatformTrigger::triggered().raise(Vec3(0.0f, 1.5f, 0.0f));
  Vec3 launch = body().velocity();
  engine->frames(20);  // gravity has bent the flight since
  Vec3 flying = body().velocity();
  // Makes sure the velocity has clearly changed since launch; otherwise a second throw would set
  // the same value and go unnoticed.
  ASSERT_GT(glm::length(flying - launch), 1.0f);
  for (int i = 1; i <= 2; ++i) {
    PlatformTrigger::triggered().raise(Vec3(0.0f, 1.5f, 0.0f));
    // No frame runs between the raise and this read, so exact equality is right.
    EXPECT_EQ(body().velocity(), flying);
    // A ball already thrown logs the size line even though this size fits, once per release.
    EXPECT_EQ(logged("Bigger or smaller than min and max size"), i);
  }
}

TEST_F(BasketBallTest, ARealPlatformReleaseThrowsItAndADestroyedBallIsNoLongerCalled) {
  // A crate of the right size falls into a sensor that holds a platform.
  const std::string release = R"(,
    {"id": "platform", "name": "Platform", "position": [8, 0, 0],
     "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]},
    {"name": "Sensor", "position": [0, -4, 0], "scale": [2, 2, 2], "components": [
      {"type": "BoxCollider", "isTrigger": true},
      {"type": "PlatformTrigger", "platform": {"ref": "platform"}, "sizeToTrigger": [1, 0, 0],
       "triggerTag": "Heavy"}]},
    {"name": "Crate", "tag": "Heavy", "position": [0, -1.5, 0], "scale": [0, 1.5, 0],
     "components": [{"type": "Rigidbody", "useGravity": false, "velocity": [0, -2, 0]},
                    {"type": "BoxCollider", "size": [1, 0.3, 1]}]})";
  load({}, release);
  // One subscriber means the ball is listening and none from an earlier scene is left on the
  // event.
  EXPECT_EQ(PlatformTrigger::triggered().size(), 1u);
  engine->frames(60);
  EXPECT_TRUE(ball().launched);
  EXPECT_EQ(logged("Bigger or smaller than min and max size"), 0);

  load({}, release);
  (*engine)->scene().destroy(ball().object());
  engine->frames(60);
  EXPECT_EQ(PlatformTrigger::triggered().size(), 0u);
  // Checks the platform itself, so the release is still exercised with no ball there to receive
  // it.
  EXPECT_FALSE((*engine)->scene().findByPath("Platform")->getComponent<Rigidbody>()->isKinematic());
  EXPECT_EQ(logged("Bigger or smaller than min and max size"), 0);
}

TEST_F(BasketBallTest, WhereNoArcReachesTheTargetTheBallStaysAndSaysWhy) {
  struct Case {
    const char* name;
    Vec3 target;
    float angle;
    const char* line;
  };
  const char* angleLine =
      "Ball not thrown at Target: the shoot angle is not between 0 and 90 degrees";
  const char* arcLine = "Ball not thrown at Target: no arc at this angle reaches it";
  // The arc cases fail in different ways. Far below, dist + h / tan a is 2 - 31 / 0.577, about
  // -51.7, which has no real root. Straight above, that sum is positive (5) but the horizontal
  // distance is 0. On the ball, both are 0.
  const Case cases[] = {
      {"flat", {3.0f, 1.0f, 4.0f}, 0.0f, angleLine},
      {"straight up", {3.0f, 1.0f, 4.0f}, 90.0f, angleLine},
      {"downwards", {3.0f, 1.0f, 4.0f}, -20.0f, angleLine},
      {"far below the elevation line", {0.0f, -30.0f, 2.0f}, 30.0f, arcLine},
      {"straight above", {0.0f, 6.0f, 0.0f}, 45.0f, arcLine},
      {"on the ball", {0.0f, 1.0f, 0.0f}, 45.0f, arcLine},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load({.target = c.target, .angle = c.angle});
    // Compared with later instead of zero, because load has already run a frame with gravity on.
    Vec3 before = body().velocity();
    PlatformTrigger::triggered().raise(Vec3(0.0f, 1.5f, 0.0f));
    EXPECT_FALSE(ball().launched);
    EXPECT_EQ(body().velocity(), before);
    EXPECT_EQ(logged(c.line), 1);
    EXPECT_EQ(logged("Bigger or smaller than min and max size"), 0);
    // A velocity that was not a number would reach the position once physics steps, so some frames
    // run before the check.
    engine->frames(10);
    Vec3 p = ball().object().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
}

}  // namespace
}  // namespace swell
