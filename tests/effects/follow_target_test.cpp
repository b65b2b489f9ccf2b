// An arrow that follows what it marks: it keeps its placed offset in the world as the target
// moves and tumbles, adds its own motion to the target's, and stops or hides once the target
// is gone.
#include "effects/follow_target.h"

#include <gtest/gtest.h>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "support/test_engine.h"

namespace swell {
namespace {

// A ball thrown tumbling through the air, and an arrow placed 1.5 m above it.
std::string rollScene(const std::string& follow) {
  return R"({"objects": [
    {"id": "ball", "name": "Ball", "position": [6, 1.2, 0], "components": [
      {"type": "Rigidbody", "mass": 1, "velocity": [2, 4, 0], "angularVelocity": [3, 0, 8]},
      {"type": "SphereCollider", "radius": 0.5}]},
    {"name": "Arrow", "position": [6, 2.7, 0], "components": [)" +
         follow + R"(]}]})";
}

TEST(FollowTarget, KeepsItsWorldOffsetAboveATumblingTargetAndNeverTurns) {
  test::TestEngine engine;
  std::string error;
  ASSERT_TRUE(test::loadSceneText(
      *engine, rollScene(R"({"type": "FollowTarget", "target": {"ref": "ball"}})"), error))
      << error;
  SceneObject& ball = *engine->scene().findByPath("Ball");
  SceneObject& arrow = *engine->scene().findByPath("Arrow");
  engine.frames(90);
  ASSERT_GT(glm::length(ball.position() - Vec3(6, 1.2, 0)), 1.0f) << "the ball did not fly";
  ASSERT_GT(std::abs(glm::angle(ball.rotation())), 0.1f) << "the ball did not turn";
  EXPECT_LT(glm::length(arrow.position() - ball.position() - Vec3(0, 1.5, 0)), 1e-3f);
  EXPECT_EQ(arrow.rotation(), kIdentity);
  // Its own motion adds to the target's: an arrow floating away on a win still floats.
  arrow.translate({0, 0.5f, 0});
  engine.frames(10);
  EXPECT_LT(glm::length(arrow.position() - ball.position() - Vec3(0, 2.0, 0)), 1e-3f);
  EXPECT_NEAR(arrow.getComponent<FollowTarget>()->offset.y, 2.0f, 1e-3f);
}

TEST(FollowTarget, StopsOrHidesOnceTheTargetIsGone) {
  struct Case {
    const char* whenGone;
    bool destroy;  // else switched off, as a beaten enemy is
    bool hidden;
  } cases[] = {
      {"Stop", true, false}, {"Stop", false, false}, {"Hide", true, true}, {"Hide", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.whenGone) + (c.destroy ? " destroyed" : " switched off"));
    test::TestEngine engine;
    std::string error;
    ASSERT_TRUE(test::loadSceneText(
        *engine,
        rollScene(R"({"type": "FollowTarget", "target": {"ref": "ball"}, "whenGone": ")" +
                  std::string(c.whenGone) + "\"}"),
        error))
        << error;
    SceneObject& ball = *engine->scene().findByPath("Ball");
    SceneObject& arrow = *engine->scene().findByPath("Arrow");
    engine.frames(30);
    Vec3 left = arrow.position();
    if (c.destroy)
      engine->scene().destroy(ball);
    else
      ball.setActive(false);
    engine.frames(30);
    auto& follow = *arrow.getComponent<FollowTarget>();
    EXPECT_TRUE(follow.targetGone);
    EXPECT_EQ(arrow.activeSelf(), !c.hidden);
    EXPECT_LT(glm::length(arrow.position() - left), 0.2f);  // at most one frame's flight
  }
}

TEST(FollowTarget, WithoutATargetStaysWherePlaced) {
  test::TestEngine engine;
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*engine, rollScene(R"({"type": "FollowTarget"})"), error))
      << error;
  engine.frames(30);
  SceneObject& arrow = *engine->scene().findByPath("Arrow");
  EXPECT_EQ(arrow.position(), Vec3(6, 2.7, 0));
  EXPECT_TRUE(arrow.activeSelf());
  EXPECT_FALSE(arrow.getComponent<FollowTarget>()->targetGone);
}

}  // namespace
}  // namespace swell
