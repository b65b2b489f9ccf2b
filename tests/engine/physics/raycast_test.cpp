// Ray casts: the nearest hit and what it reports, layer masks, trigger volumes per the scene's
// setting, lengths, and rays that start inside a collider.
#include "engine/physics/sphere_collider.h"
#include "physics_test_support.h"

namespace swell::test {
namespace {

using RaycastTest = PhysicsTest;

// The ray meets a part of a compound body first: Bumper has a collider but no body of its own, and
// belongs to the Rigidbody on its parent, Car.
TEST_F(RaycastTest, NearestHitReportsPointNormalDistanceAndObjects) {
  SceneObject& far = box("Far", Vec3(0, 0, 10));
  SceneObject& car = scene().createObject("Car");
  car.setLocalPosition(Vec3(0, 0, 5));
  car.addComponent<Rigidbody>().setUseGravity(false);
  // Its centre is at 5 - 1 = 4 in the world and it is 0.5 deep, so its near face is at z = 3.75.
  // Mass 0 makes the helper leave out the Rigidbody.
  SceneObject& bumper = box("Bumper", Vec3(0, 0, -1), Vec3(2, 1, 0.5f), 0.0f, &car);
  auto hit = physics().raycast(Vec3(0, 0, 0), Vec3(0, 0, 2));  // direction need not be unit
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.z, 3.75f, 2e-3f);
  // The distance is in world units, not in multiples of the direction given, which would make it
  // 1.875 here.
  EXPECT_NEAR(hit->distance, 3.75f, 2e-3f);
  EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
  EXPECT_EQ(hit->collider.get(), bumper.getComponent<BoxCollider>());
  EXPECT_EQ(hit->rigidbody.get(), car.getComponent<Rigidbody>());
  EXPECT_EQ(hit->object.get(), &car);  // the body's object stands for its parts

  // Cast back from the other side, the ray meets Far at z = 10.5 before it could reach the car.
  auto wall = physics().raycast(Vec3(0, 0, 20), Vec3(0, 0, -1));
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->object.get(), &far);
  EXPECT_EQ(wall->rigidbody.get(), far.getComponent<Rigidbody>());
}

// Three boxes stand in line at z = 3, 6 and 9, so the name that is hit shows which nearer layers
// the mask let the ray pass through.
TEST_F(RaycastTest, LayerMasksAndTheIgnoreRaycastLayer) {
  SceneObject& hidden = box("Hidden", Vec3(0, 0, 3), Vec3(1.0f), 0.0f);
  hidden.setLayer(kIgnoreRaycastLayer);
  SceneObject& ui = box("UI", Vec3(0, 0, 6), Vec3(1.0f), 0.0f);
  ui.setLayer(5);
  box("Back", Vec3(0, 0, 9), Vec3(1.0f), 0.0f);
  struct Case {
    int mask;
    const char* expected;
  };
  // The default mask skips only Hidden of the three, and kAllLayers takes it in. Bit 0 finds Back,
  // whose layer was never set, and no box is on layer 7.
  const Case cases[] = {{kDefaultRaycastLayers, "UI"},
                        {kAllLayers, "Hidden"},
                        {1 << 5, "UI"},
                        {1 << 0, "Back"},
                        {1 << 7, nullptr}};
  for (const Case& c : cases) {
    auto hit = physics().raycast(Vec3(0), Vec3(0, 0, 1), kUnlimited, c.mask);
    if (!c.expected) {
      EXPECT_FALSE(hit) << c.mask;
    } else {
      ASSERT_TRUE(hit) << c.mask;
      EXPECT_EQ(hit->object->name(), c.expected) << c.mask;
    }
  }
}

// The trigger Zone stands in front of the solid Wall, so hitting Wall means that triggers were
// skipped.
TEST_F(RaycastTest, TriggerVolumesAreHitPerTheSceneSettingUnlessTheCastSays) {
  std::string error;
  ASSERT_TRUE(loadSceneText(*e, R"({"physics": {"queriesHitTriggers": false}, "objects": [
    {"name": "Zone", "position": [0, 0, 3],
     "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Wall", "position": [0, 0, 6], "components": [{"type": "BoxCollider"}]}]})",
                            error))
      << error;
  EXPECT_FALSE(physics().queriesHitTriggers());
  EXPECT_EQ(physics().raycast(Vec3(0), Vec3(0, 0, 1))->object->name(), "Wall");
  // An argument on the cast wins over the scene setting, in this direction and, further down, with
  // Ignore against a setting of true.
  EXPECT_EQ(physics()
                .raycast(Vec3(0), Vec3(0, 0, 1), kUnlimited, kDefaultRaycastLayers,
                         QueryTriggers::Collide)
                ->object->name(),
            "Zone");
  // Takes effect on the next cast, with no step between.
  physics().setQueriesHitTriggers(true);
  EXPECT_EQ(physics().raycast(Vec3(0), Vec3(0, 0, 1))->object->name(), "Zone");
  EXPECT_EQ(
      physics()
          .raycast(Vec3(0), Vec3(0, 0, 1), kUnlimited, kDefaultRaycastLayers, QueryTriggers::Ignore)
          ->object->name(),
      "Wall");
}

TEST_F(RaycastTest, LengthsDirectionsAndOriginsThatHitNothing) {
  box("Target", Vec3(0, 0, 5), Vec3(1.0f), 0.0f);
  EXPECT_FALSE(physics().raycast(Vec3(0), Vec3(0)));              // no direction
  // The target's near face is at 5 - 0.5 = 4.5, so 4.4 falls just short and 4.6 just reaches it.
  EXPECT_FALSE(physics().raycast(Vec3(0), Vec3(0, 0, 1), 4.4f));  // too short
  EXPECT_TRUE(physics().raycast(Vec3(0), Vec3(0, 0, 1), 4.6f));
  EXPECT_FALSE(physics().raycast(Vec3(0), Vec3(0, 0, -1)));       // away from it
  EXPECT_FALSE(physics().raycast(Vec3(0, 0, 5), Vec3(0, 0, 1)));  // from inside: not hit
  EXPECT_FALSE(physics().raycast(Vec3(NAN), Vec3(0, 0, 1)));
  // Far away and unlimited still finds it, precisely.
  auto hit = physics().raycast(Vec3(0, 0, -50000), Vec3(0, 0, 1));
  // The hit is 50004.5 away, where neighbouring floats are about 0.004 apart, so the tolerance is
  // wider than in the near casts.
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.z, 4.5f, 0.05f);
}

TEST_F(RaycastTest, ColliderEnabledThisFrameIsHitBeforeAnyStep) {
  // The world has already stepped once when the ball appears, and no step follows, so the casts
  // alone must notice the collider come and go.
  steps(1);
  EXPECT_FALSE(physics().raycast(Vec3(0), Vec3(1, 0, 0)));
  SceneObject& ball = scene().createObject("Ball");
  ball.setLocalPosition(Vec3(4, 0, 0));
  ball.addComponent<SphereCollider>().setRadius(1.0f);
  auto hit = physics().raycast(Vec3(0), Vec3(1, 0, 0));
  ASSERT_TRUE(hit);
  // Centre at 4 less the radius of 1.
  EXPECT_NEAR(hit->distance, 3.0f, 2e-3f);
  // Disabling has to show in the very next cast too.
  ball.getComponent<SphereCollider>()->setEnabled(false);
  EXPECT_FALSE(physics().raycast(Vec3(0), Vec3(1, 0, 0)));
}

}  // namespace
}  // namespace swell::test
