// The debug view's list for a small scene, collected through the real engine: every running
// collider's outline at its size and pose, triggers in their own colour, the contacts of the
// last step, the frame graph, and the profiler it needs switched on only while it is shown.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/debug_view.h"
#include "support/test_engine.h"

namespace swell {
namespace {

const char* const kColliderScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "scale": [10, 1, 10],
   "components": [{"type": "BoxCollider"}]},
  {"name": "Ball", "position": [0, 0.5, 0],
   "components": [{"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.5}]},
  {"name": "Pill", "position": [3, 2, 0], "rotation": {"euler": [0, 90, 0]},
   "components": [{"type": "CapsuleCollider", "radius": 0.25, "height": 2, "direction": 2}]},
  {"name": "Zone", "position": [-3, 1, 0], "scale": [2, 2, 2],
   "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Off", "position": [6, 0, 0],
   "components": [{"type": "SphereCollider", "enabled": false}]}
]})";

/// Whether a line of `color` ends within 1 mm of `p`.
bool lineEndsAt(const DebugDraw& d, Vec3 p, Color color) {
  for (auto& l : d.lines())
    if (l.color == color && (glm::length(l.a - p) < 1e-3f || glm::length(l.b - p) < 1e-3f))
      return true;
  return false;
}

class DebugViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::loadSceneText(*engine, kColliderScene, error)) << error;
  }
  test::TestEngine engine;
  DebugView view;
  DebugDraw draw;
};

TEST_F(DebugViewTest, OutlinesEachRunningColliderAtItsPoseWithTriggersInTheirColour) {
  engine.frames(30);  // the ball settles on the floor
  view.collect(*engine, draw);
  using namespace debug_colors;
  struct Case {
    const char* what;
    const char* object;
    Vec3 offset;  // from the object's position
    Color color;
  };
  const Case cases[] = {
      {"a floor corner", "Floor", {5, 0.5f, 5}, kCollider},
      {"the floor's opposite corner", "Floor", {-5, -0.5f, -5}, kCollider},
      {"the ball's top", "Ball", {0, 0.5f, 0}, kCollider},
      {"the ball's side", "Ball", {0.5f, 0, 0}, kCollider},
      // A capsule along its z axis, turned a quarter about y: it lies along x, caps included.
      {"the capsule's one tip", "Pill", {1, 0, 0}, kCollider},
      {"the capsule's other tip", "Pill", {-1, 0, 0}, kCollider},
      {"the trigger's corner", "Zone", {1, 1, 1}, kTrigger},
      {"the trigger's opposite corner", "Zone", {-1, -1, -1}, kTrigger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 at = engine->scene().findByPath(c.object)->position() + c.offset;
    EXPECT_TRUE(lineEndsAt(draw, at, c.color));
    Color other = c.color == kTrigger ? kCollider : kTrigger;
    EXPECT_FALSE(lineEndsAt(draw, at, other));
  }
  // The capsule is not drawn as if it stood along its own unturned axis.
  EXPECT_FALSE(lineEndsAt(draw, {3, 2, 1}, kCollider));
  // A disabled collider has no outline.
  for (auto& l : draw.lines()) EXPECT_GT(glm::length(l.a - Vec3(6, 0, 0)), 1.0f);
}

TEST_F(DebugViewTest, ShowsWhereTheBallTouchesTheFloorAfterTheLastStep) {
  engine.frames(30);
  view.collect(*engine, draw);
  Vec3 ball = engine->scene().findByPath("Ball")->position();
  ASSERT_FALSE(draw.points().empty());
  for (auto& p : draw.points()) {
    EXPECT_EQ(p.color, debug_colors::kContact);
    EXPECT_NEAR(p.at.y, 0.0f, 0.02f);
    EXPECT_LT(glm::length(Vec2(p.at.x - ball.x, p.at.z - ball.z)), 0.05f);
  }
  // Lifted away by code and stepped: no contact is left to show, and the trigger never makes one.
  engine->scene().findByPath("Ball")->setPosition({0, 5, 0});
  engine.frames(2);
  view.collect(*engine, draw);
  EXPECT_TRUE(draw.points().empty());
}

TEST_F(DebugViewTest, TheProfilerRunsForTheGraphOnlyWhileShownUnlessSomeoneElseTurnedItOn) {
  ASSERT_FALSE(engine->profiler().enabled());
  view.setShown(*engine, true);
  EXPECT_TRUE(engine->profiler().enabled());
  engine.frames(5);
  view.collect(*engine, draw);
  // The frame box, the plate and a bar a frame, and the legend of the latest frame.
  EXPECT_GE(draw.screenLines().size(), 3u + 5u);
  ASSERT_FALSE(draw.screenTexts().empty());
  view.setShown(*engine, false);
  EXPECT_FALSE(engine->profiler().enabled());

  // A trace had it on before: hiding the view leaves it on.
  engine->profiler().setEnabled(true);
  view.toggle(*engine);
  view.toggle(*engine);
  EXPECT_TRUE(engine->profiler().enabled());
}

}  // namespace
}  // namespace swell
