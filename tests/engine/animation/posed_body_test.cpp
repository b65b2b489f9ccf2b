// The rigid bodies below a running animator follow its pose as kinematic bodies, and fall under
// physics again once it stops, their own kinematic setting never touched.
#include "animation_test_support.h"
#include "engine/physics/rigidbody.h"
#include "engine/reflection/snapshot.h"

namespace swell::test {
namespace {

TEST_F(AnimationTest, ALimbBodyFollowsThePoseWhileTheAnimatorRunsAndFallsAfter) {
  // The clip turns the arm and leaves its position alone: only physics could move that.
  write("animations/swing.json", R"({"length": 1, "loop": true,
    "tracks": [{"path": "Arm", "euler": [[0, 0, 0, 0], [1, 0, 90, 0]]}]})");
  write(
      "animators/c.json",
      R"({"layers": [{"default": "Swing", "states": {"Swing": {"clip": "animations/swing.json"}}}]})");
  load(R"([{"name": "Figure", "components": [
      {"type": "Animator", "controller": "animators/c.json"},
      {"type": "Rigidbody", "useGravity": false}],
    "children": [{"name": "Arm", "position": [0, 5, 0], "components": [
      {"type": "Rigidbody"}, {"type": "BoxCollider", "size": [0.2, 1, 0.2]}]}]}])");
  SceneObject& arm = object("Figure/Arm");
  Rigidbody& limb = *arm.getComponent<Rigidbody>();
  Rigidbody& root = *object("Figure").getComponent<Rigidbody>();
  EXPECT_TRUE(limb.posedByAnimation());
  EXPECT_FALSE(root.posedByAnimation());  // the root's body is the physics' own

  frames(25, 0.02);  // one physics step a frame
  EXPECT_EQ(arm.position(), Vec3(0, 5, 0));
  EXPECT_NEAR(arm.localEulerAngles().y, 45.0f, 0.01f);
  EXPECT_NEAR(limb.velocity().y, 0.0f, 1e-4f);
  EXPECT_FALSE(limb.isKinematic());
  EXPECT_EQ(snapshotComponent(limb)["fields"]["posedByAnimation"], true);

  // Stopped, the body is dynamic at once: a velocity given right after is taken, as a figure
  // going limp gives its limbs.
  animator().setEnabled(false);
  EXPECT_FALSE(limb.posedByAnimation());
  limb.setVelocity(Vec3(3, 0, 0));
  frames(25, 0.02);
  EXPECT_GT(arm.position().x, 1.0f);
  EXPECT_LT(arm.position().y, 4.0f);  // half a second of falling, from rest
  EXPECT_FALSE(limb.isKinematic());

  animator().setEnabled(true);
  EXPECT_TRUE(limb.posedByAnimation());
  object("Figure").setActive(false);  // stopped by its object going inactive, too
  EXPECT_FALSE(limb.posedByAnimation());
}

}  // namespace
}  // namespace swell::test
