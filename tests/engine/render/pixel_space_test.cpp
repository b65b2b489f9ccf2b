// A stretch of world laid out in screen pixels: the camera shows the plane z = 0 pixel for pixel
// at any screen size, the contents scale with the screen, and the camera goes back afterwards
// unless something else has placed it since.
#include "engine/render/pixel_space.h"

#include <gtest/gtest.h>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/render/camera.h"
#include "support/test_engine.h"

namespace swell {
namespace {

const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 8, -8], "euler": [40, 0, 0],
   "components": [{"type": "Camera", "fieldOfView": 55, "minAspect": 0.6}]},
  {"name": "Board", "components": [{"type": "PixelSpace", "fieldOfView": 40}]}]})";

TEST(PixelSpace, ShowsThePlanePixelForPixelAtAnyScreenSize) {
  struct Case {
    int w, h;
    float scale;
  };
  const Case cases[] = {{1080, 2340, 1.0f}, {540, 1170, 0.5f}, {2340, 1080, 1080.0f / 2340.0f}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    test::TestEngine e;
    e->input().setScreenSize(c.w, c.h);
    ASSERT_TRUE(test::loadSceneText(*e, kScene));
    e.frames(1);
    Camera& camera = *Camera::main(e->scene());
    Vec2 screen(float(c.w), float(c.h));
    for (Vec2 p : {Vec2(0, 0), Vec2(screen.x * 0.5f, screen.y * 0.5f), screen * 0.9f}) {
      Vec3 s = camera.worldToScreenPoint(Vec3(p, 0.0f), screen);
      EXPECT_NEAR(s.x, p.x, 0.5f);
      EXPECT_NEAR(s.y, p.y, 0.5f);
    }
    EXPECT_FLOAT_EQ(camera.fieldOfView, 40.0f);
    EXPECT_NEAR(e->scene().findByPath("Board")->localScale().x, c.scale, 1e-5f);
  }
}

TEST(PixelSpace, FollowsTheScreenAndGivesBackEachCameraSettingNotSetSince) {
  for (bool placedSince : {false, true}) {
    SCOPED_TRACE(placedSince ? "placed since" : "left alone");
    test::TestEngine e;
    ASSERT_TRUE(test::loadSceneText(*e, kScene));
    e.frames(1);
    e->input().setScreenSize(540, 1170);  // the window is resized
    e.frames(1);
    Camera& camera = *Camera::main(e->scene());
    EXPECT_NEAR(camera.worldToScreenPoint(Vec3(270, 585, 0), {540, 1170}).x, 270.0f, 0.5f);
    const float farBefore = 1000.0f;
    EXPECT_GT(camera.farClipPlane, farBefore);  // pulled back for the plane
    // Nothing on the plane is hazed: it lies nearer than the haze starts.
    EXPECT_GT(camera.hazeStart, glm::length(camera.object().position()));
    // The next level places the camera as its own level cameras do: pose and view.
    if (placedSince) {
      camera.object().setPosition({1, 2, 3});
      camera.fieldOfView = 62.0f;
    }
    e->scene().destroyImmediate(*e->scene().findByPath("Board"));
    Vec3 expected = placedSince ? Vec3(1, 2, 3) : Vec3(0, 8, -8);
    EXPECT_NEAR(glm::length(camera.object().position() - expected), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, placedSince ? 62.0f : 55.0f);
    // What the next level did not set comes back either way: the scene's framing on every
    // screen and its clip distance.
    EXPECT_FLOAT_EQ(camera.minAspect, 0.6f);
    EXPECT_FLOAT_EQ(camera.farClipPlane, farBefore);
    EXPECT_FLOAT_EQ(camera.hazeStart, 40.0f);
  }
}

}  // namespace
}  // namespace swell
