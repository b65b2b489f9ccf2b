// A box on the aim: it sits on the crosshair's x and y, in the HUD's pixels as they are, while the
// finger drags the crosshair about, and keeps its own z.
#include "props/box.h"

#include <gtest/gtest.h>

#include "aim/beam_fixture.h"
#include "engine/objects/scene_object.h"

namespace swell {
namespace {

TEST(Box, FollowsTheCrosshairsXAndYAndKeepsItsZ) {
  test::BeamOptions o;
  o.mechanic = "Drag";
  o.movingSpeed = 600.0f;  // slow enough that the crosshair is caught between its two places
  o.levels = {test::boxLevel("[1, 1, 1]", 1.0f, R"(, {"name": "Follower", "position": [0, 0, 7],
      "components": [{"type": "Box"}, {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider"}]})")};
  test::BeamGame g(o);
  g.frames(3);
  SceneObject& box = g.find("Level/Follower");
  SceneObject& cross = *g.hud().CrossHair();
  EXPECT_EQ(box.position(), Vec3(540.0f, 1170.0f, 7.0f));

  g.hold({200.0f, 500.0f}, 1);
  g.move({900.0f, 1800.0f});
  bool between = false;
  for (int i = 0; i < 90; ++i) {
    g.frames(1);
    Vec3 aim = cross.position();
    ASSERT_EQ(box.position(), Vec3(aim.x, aim.y, 7.0f)) << "frame " << i;
    between |= aim.x != 540.0f && aim.x != 900.0f;
  }
  EXPECT_TRUE(between);
  EXPECT_EQ(box.position(), Vec3(900.0f, 1950.0f, 7.0f));  // 150 px above the finger
}

}  // namespace
}  // namespace swell
