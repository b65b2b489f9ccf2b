// Trigger volumes: enter, every step inside, leave; either side may be the volume and both hear;
// a volume pushes nothing; one switched off while something is inside says it left.
#include "engine/physics/sphere_collider.h"
#include "physics_test_support.h"

namespace swell::test {
namespace {

using TriggerTest = PhysicsTest;

TEST_F(TriggerTest, BodyFallingThroughAZoneEntersStaysAndLeavesUnslowed) {
  SceneObject& zone = box("Zone", Vec3(0, 0, 0), Vec3(4, 1, 4), 0.0f);
  zone.getComponent<BoxCollider>()->setIsTrigger(true);
  SceneObject& ball = scene().createObject("Ball");
  ball.setLocalPosition(Vec3(0, 3, 0));
  ball.addComponent<Rigidbody>();
  ball.addComponent<SphereCollider>().setRadius(0.25f);
  listen(zone);
  listen(ball);
  steps(60);
  EXPECT_EQ(story("Ball"), (Lines{"enter Zone", "inside Zone", "exit Zone"}));
  EXPECT_EQ(story("Zone"), (Lines{"enter Ball", "inside Ball", "exit Ball"}));
  EXPECT_GE(count("Ball", "inside"), 3);
  // Nothing pushed it: it is exactly in free fall.
  EXPECT_NEAR(ball.getComponent<Rigidbody>()->velocity().y, -9.81f * 60 * 0.02f, 1e-3f);
  EXPECT_EQ(count("Ball", "begin"), 0);
}

TEST_F(TriggerTest, VolumeCarriedByAKinematicBodySweepsThroughStaticColliders) {
  SceneObject& wall = box("Wall", Vec3(0, 0, 0), Vec3(0.5f, 3, 3), 0.0f);
  SceneObject& probe = box("Probe", Vec3(-3, 0, 0), Vec3(0.5f));
  probe.getComponent<Rigidbody>()->setIsKinematic(true);
  probe.getComponent<BoxCollider>()->setIsTrigger(true);
  listen(wall);
  listen(probe);
  for (int i = 0; i < 60; ++i) {
    probe.setPosition(Vec3(-3.0f + 0.1f * float(i), 0, 0));
    steps(1);
  }
  EXPECT_EQ(story("Probe"), (Lines{"enter Wall", "inside Wall", "exit Wall"}));
  EXPECT_EQ(story("Wall"), (Lines{"enter Probe", "inside Probe", "exit Probe"}));
}

TEST_F(TriggerTest, BodyTriggerDoesNotReportItsOwnBody) {
  SceneObject& crate = box("Crate", Vec3(0, 5, 0));
  SceneObject& aura = box("Aura", Vec3(0), Vec3(3.0f), 0.0f, &crate);
  aura.getComponent<BoxCollider>()->setIsTrigger(true);
  listen(crate);
  steps(10);
  EXPECT_EQ(story("Crate"), Lines{});
}

TEST_F(TriggerTest, ZoneSwitchedOffWhileOccupiedSaysTheOccupantLeft) {
  SceneObject& zone = box("Zone", Vec3(0, 0, 0), Vec3(4, 1, 4), 0.0f);
  auto& volume = *zone.getComponent<BoxCollider>();
  volume.setIsTrigger(true);
  SceneObject& guest = box("Guest", Vec3(0, 0, 0), Vec3(0.5f));
  guest.getComponent<Rigidbody>()->setUseGravity(false);
  listen(guest);
  steps(3);
  volume.setEnabled(false);
  steps(2);
  volume.setEnabled(true);
  steps(2);
  EXPECT_EQ(story("Guest"),
            (Lines{"enter Zone", "inside Zone", "exit Zone", "enter Zone", "inside Zone"}));

  scene().destroyImmediate(zone);  // destroyed: the guest hears it leave, the zone already gone
  steps(1);
  EXPECT_EQ(story("Guest").back(), "exit ");
}

}  // namespace
}  // namespace swell::test
