// The camera shake: a contact whose impulse passes the level's threshold shakes the drawn
// picture for its duration and leaves the camera itself where it is; a lighter one does not.
#include "effects/camera_shake.h"

#include <gtest/gtest.h>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/render/camera.h"
#include "support/test_engine.h"

namespace swell {
namespace {

std::string dropScene(float mass) {
  return R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 2, -10], "components": [{"type": "Camera"}]},
    {"name": "Level", "components": [{"type": "CameraShake", "strength": 0.2, "threshold": 20,
                                      "duration": 0.3}]},
    {"name": "Floor", "position": [0, -0.5, 0], "scale": [10, 1, 10], "components": [{"type": "BoxCollider"}]},
    {"name": "Crate", "position": [0, 3.5, 0], "components": [
      {"type": "Rigidbody", "mass": )" +
         std::to_string(mass) + R"(}, {"type": "BoxCollider"}]}]})";
}

TEST(CameraShake, AHeavyLandingShakesThePictureForItsDurationAndALightOneDoesNot) {
  struct Case {
    float mass;
    bool shakes;
  };
  // A 3 m fall lands at about 7.7 m/s: 1 kg gives an impulse near 8, 10 kg near 77.
  for (Case c : {Case{1.0f, false}, Case{10.0f, true}}) {
    SCOPED_TRACE(c.mass);
    test::TestEngine engine;
    std::string error;
    ASSERT_TRUE(test::loadSceneText(*engine, dropScene(c.mass), error)) << error;
    auto& shake = *engine->scene().findByPath("Level")->getComponent<CameraShake>();
    Camera& camera = *Camera::main(engine->scene());
    float widest = 0.0f;
    int framesShaking = 0;
    for (int i = 0; i < 90; ++i) {
      engine.frames(1);
      float o = glm::length(camera.shakeOffset);
      widest = std::max(widest, o);
      if (o > 0.0f) ++framesShaking;
    }
    EXPECT_EQ(shake.shakes, c.shakes ? 1 : 0);
    EXPECT_EQ(widest > 0.05f, c.shakes) << widest;
    EXPECT_LE(widest, 0.2f * std::sqrt(2.0f));
    if (c.shakes) {
      EXPECT_GT(shake.lastImpulse, 20.0f);
      EXPECT_NEAR(framesShaking, 18, 2);  // 0.3 s at 60 frames a second
    }
    // Over: the picture is back, and the camera never moved.
    EXPECT_EQ(camera.shakeOffset, Vec3(0.0f));
    EXPECT_EQ(camera.object().position(), Vec3(0, 2, -10));
  }
}

TEST(CameraShake, ALevelClearedMidShakeLeavesThePictureCentred) {
  test::TestEngine engine;
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*engine, dropScene(10.0f), error)) << error;
  auto& shake = *engine->scene().findByPath("Level")->getComponent<CameraShake>();
  Camera& camera = *Camera::main(engine->scene());
  for (int i = 0; i < 90 && shake.remaining <= 0.0f; ++i) engine.frames(1);
  engine.frames(2);
  ASSERT_NE(camera.shakeOffset, Vec3(0.0f));
  engine->scene().destroy(shake.object());
  engine.frames(1);
  EXPECT_EQ(camera.shakeOffset, Vec3(0.0f));
}

}  // namespace
}  // namespace swell
