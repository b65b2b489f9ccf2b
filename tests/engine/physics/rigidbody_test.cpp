// Rigid bodies: gravity, the force modes, drag, frozen axes, kinematic holds and releases,
// transforms moved by code, and bodies pushed to the numeric edges.
#include <cmath>

#include "engine/physics/capsule_collider.h"
#include "engine/physics/sphere_collider.h"
#include "physics_test_support.h"

namespace swell::test {
namespace {

using RigidbodyTest = PhysicsTest;
constexpr float kStep = 0.02f;

TEST_F(RigidbodyTest, FallsUnderGravityAndTheSceneCanChangeIt) {
  SceneObject& rock = box("Rock", Vec3(0, 100, 0));
  steps(50);
  // Semi-implicit Euler at a fixed step: v_n = g n dt, y_n = y0 - g dt² n (n + 1) / 2.
  EXPECT_NEAR(body(rock).velocity().y, -9.81f * 50 * kStep, 1e-3f);
  EXPECT_NEAR(rock.position().y, 100.0f - 9.81f * kStep * kStep * 50 * 51 / 2, 1e-3f);

  physics().setGravity(Vec3(0, 0, 0));
  Vec3 v = body(rock).velocity();
  steps(10);
  EXPECT_NEAR(glm::length(body(rock).velocity() - v), 0.0f, 1e-4f);

  body(rock).setUseGravity(false);
  physics().setGravity(Vec3(0, -9.81f, 0));
  steps(10);
  EXPECT_NEAR(glm::length(body(rock).velocity() - v), 0.0f, 1e-4f);
}

TEST_F(RigidbodyTest, ForceModesScaleByMassExactlyAsNamed) {
  struct Case {
    ForceMode mode;
    float mass;
    float expected;  // speed after one step from a push of 2 along x
  };
  const Case cases[] = {
      {ForceMode::Impulse, 0.5f, 4.0f},
      {ForceMode::Impulse, 4.0f, 0.5f},
      {ForceMode::Impulse, 0.0001f, 20000.0f},
      {ForceMode::VelocityChange, 0.5f, 2.0f},
      {ForceMode::VelocityChange, 8.0f, 2.0f},
      {ForceMode::Force, 0.5f, 2.0f / 0.5f * kStep},
      {ForceMode::Force, 4.0f, 2.0f / 4.0f * kStep},
      {ForceMode::Acceleration, 0.5f, 2.0f * kStep},
      {ForceMode::Acceleration, 400.0f, 2.0f * kStep},
  };
  int i = 0;
  for (const Case& c : cases) {
    SceneObject& o = box("Body" + std::to_string(i), Vec3(float(i) * 3, 0, 0), Vec3(1.0f), c.mass);
    body(o).setUseGravity(false);
    body(o).setAngularDrag(0.0f);
    ++i;
  }
  steps(1);  // in the world
  i = 0;
  for (const Case& c : cases)
    body(*scene().findByPath("Body" + std::to_string(i++))).addForce(Vec3(2, 0, 0), c.mode);
  steps(1);
  i = 0;
  for (const Case& c : cases) {
    Rigidbody& rb = body(*scene().findByPath("Body" + std::to_string(i++)));
    EXPECT_NEAR(rb.velocity().x, c.expected, c.expected * 1e-4f)
        << "mode " << int(c.mode) << " mass " << c.mass;
  }
  // Forces and accelerations last one step; impulses are once.
  steps(1);
  EXPECT_NEAR(body(*scene().findByPath("Body5")).velocity().x, 2.0f / 0.5f * kStep, 1e-5f);
}

TEST_F(RigidbodyTest, AccelerationPushesLightAndHeavyBodiesAlike) {
  SceneObject& light = box("Light", Vec3(-3, 0.5f, 0), Vec3(1.0f), 0.001f);
  SceneObject& heavy = box("Heavy", Vec3(3, 0.5f, 0), Vec3(1.0f), 1000.0f);
  for (int i = 0; i < 30; ++i) {
    body(light).addForce(Vec3(0, 0, 3), ForceMode::Acceleration);
    body(heavy).addForce(Vec3(0, 0, 3), ForceMode::Acceleration);
    steps(1);
  }
  EXPECT_NEAR(body(light).velocity().z, 3.0f * 30 * kStep, 1e-3f);
  EXPECT_NEAR(body(heavy).velocity().z, body(light).velocity().z, 1e-4f);
  EXPECT_NEAR(heavy.position().z, light.position().z, 1e-4f);
}

TEST_F(RigidbodyTest, DragDividesVelocityByOnePlusDragTimesStepEachStep) {
  SceneObject& puck = box("Puck", Vec3(0, 0, 0));
  Rigidbody& rb = body(puck);
  rb.setUseGravity(false);
  rb.setDrag(2.0f);
  rb.setAngularDrag(5.0f);
  rb.setVelocity(Vec3(10, 0, 0));
  rb.setAngularVelocity(Vec3(0, 3, 0));
  steps(25);
  EXPECT_NEAR(rb.velocity().x, 10.0f * std::pow(1.0f / (1.0f + 2.0f * kStep), 25.0f), 1e-3f);
  EXPECT_NEAR(rb.angularVelocity().y, 3.0f * std::pow(1.0f / (1.0f + 5.0f * kStep), 25.0f), 1e-3f);
}

TEST_F(RigidbodyTest, FrozenAxesStayFrozenThroughGravityPushesAndHits) {
  SceneObject& slider = box("Slider", Vec3(0, 3, 0));
  Rigidbody& rb = body(slider);
  rb.setConstraints(kFreezePositionY | kFreezeRotation);
  rb.setAngularDrag(0.0f);
  Quat start = slider.rotation();
  auto unturned = [&] { return std::fabs(glm::dot(slider.rotation(), start)) > 1.0f - 1e-6f; };
  steps(1);
  rb.addForce(Vec3(1, 7, 0), ForceMode::VelocityChange);
  rb.setAngularVelocity(Vec3(4, 4, 4));
  steps(50);
  EXPECT_FLOAT_EQ(slider.position().y, 3.0f);
  EXPECT_NEAR(slider.position().x, 1.0f, 1e-3f);  // the free axis took its push
  EXPECT_TRUE(unturned());

  // Something heavy falls on one corner, which would tip and sink a free body.
  SceneObject& anvil = box("Anvil", slider.position() + Vec3(0.45f, 2, 0.45f), Vec3(0.5f), 50.0f);
  body(anvil).setVelocity(Vec3(0, -20, 0));
  steps(50);
  EXPECT_FLOAT_EQ(slider.position().y, 3.0f);
  EXPECT_TRUE(unturned());

  rb.setConstraints(kFreezeNone);  // released: now it falls
  steps(50);
  EXPECT_LT(slider.position().y, 0.0f);
}

TEST_F(RigidbodyTest, KinematicPlatformHoldsUntilReleasedThenFalls) {
  floor();
  SceneObject& platform = box("Platform", Vec3(0, 4, 0), Vec3(4, 0.5f, 4));
  body(platform).setIsKinematic(true);
  SceneObject& load = box("Load", Vec3(0, 5, 0));
  steps(250);  // the platform falls asleep after two still seconds, the load two seconds later
  EXPECT_FLOAT_EQ(platform.position().y, 4.0f);
  EXPECT_NEAR(load.position().y, 4.75f, 0.03f);  // rests on the platform
  EXPECT_TRUE(body(load).isSleeping());

  body(platform).setIsKinematic(false);
  steps(60);
  EXPECT_NEAR(platform.position().y, 0.25f, 0.03f);
  EXPECT_NEAR(load.position().y, 1.0f, 0.05f);  // the sleeping load woke and came down too
}

TEST_F(RigidbodyTest, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
  floor();
  SceneObject& pusher = box("Pusher", Vec3(-3, 0.5f, 0));
  body(pusher).setIsKinematic(true);
  SceneObject& crate = box("Crate", Vec3(0, 0.5f, 0));
  listen(crate);
  for (int i = 0; i < 50; ++i) {
    pusher.setPosition(Vec3(-3.0f + 0.08f * float(i), 0.5f, 0));
    steps(1);
  }
  EXPECT_FLOAT_EQ(pusher.position().x, -3.0f + 0.08f * 49);
  EXPECT_GT(crate.position().x, pusher.position().x + 0.9f);
  const Report* hit = nullptr;
  for (auto& r : reports)
    if (!hit && r.receiver == "Crate" && r.kind == "begin" && r.other == "Pusher") hit = &r;
  ASSERT_NE(hit, nullptr);
  // The contact knows how fast the kinematic body came (0.08 m per 0.02 s step).
  EXPECT_NEAR(hit->collision.relativeVelocity.x, 4.0f, 0.1f);
}

TEST_F(RigidbodyTest, MoveRequestsAndTransformsSetByCodeTakeEffectAtTheNextStep) {
  SceneObject& runner = box("Runner", Vec3(0, 0, 0));
  Rigidbody& rb = body(runner);
  rb.setUseGravity(false);
  rb.setVelocity(Vec3(0, 0, 1));
  steps(1);
  rb.movePosition(Vec3(5, 0, 0));
  EXPECT_FLOAT_EQ(runner.position().x, 0.0f);  // a request, not a move
  steps(1);
  EXPECT_NEAR(runner.position().x, 5.0f, 1e-5f);
  EXPECT_NEAR(rb.velocity().z, 1.0f, 1e-5f);  // a dynamic body keeps its motion

  runner.setPosition(Vec3(-7, 2, 0));  // a teleport
  runner.setRotation(angleAxis(90, Vec3(0, 1, 0)));
  steps(1);
  EXPECT_NEAR(runner.position().x, -7.0f, 1e-5f);
  EXPECT_NEAR(runner.position().z, 0.02f, 1e-4f);
  EXPECT_NEAR(glm::dot(runner.forward(), Vec3(1, 0, 0)), 1.0f, 1e-4f);

  SceneObject& lift = box("Lift", Vec3(10, 0, 0));
  body(lift).setIsKinematic(true);
  steps(1);
  body(lift).movePosition(Vec3(10, 3, 0));
  steps(1);
  EXPECT_NEAR(lift.position().y, 3.0f, 1e-5f);
}

TEST_F(RigidbodyTest, ChildBodyOfAMovedParentIsCarriedAlong) {
  SceneObject& carrier = scene().createObject("Carrier");
  SceneObject& rider = box("Rider", Vec3(0, 0, 0), Vec3(1.0f), 1.0f, &carrier);
  body(rider).setUseGravity(false);
  steps(2);
  carrier.setPosition(Vec3(0, 0, 8));
  steps(1);
  EXPECT_NEAR(rider.position().z, 8.0f, 1e-4f);
  EXPECT_NEAR(rider.localPosition().z, 0.0f, 1e-4f);
}

TEST_F(RigidbodyTest, BodiesTurnAboutTheCentreOfTheirShapesNotTheirOrigin) {
  floor();
  // One shape far from the object's origin, and two shapes whose middle is off the origin: a
  // body turning about its origin would tip over on landing.
  SceneObject& offset = scene().createObject("Offset");
  offset.setLocalPosition(Vec3(-6, 2, 0));
  offset.addComponent<Rigidbody>();
  offset.addComponent<BoxCollider>().setCenter(Vec3(2, 0, 0));
  SceneObject& pair = scene().createObject("Pair");
  pair.setLocalPosition(Vec3(6, 2, 0));
  pair.addComponent<Rigidbody>();
  box("Left", Vec3(-1, 0, 0), Vec3(1.0f), 0.0f, &pair);
  box("Right", Vec3(3, 0, 0), Vec3(1.0f), 0.0f, &pair);
  steps(150);
  for (SceneObject* o : {&offset, &pair}) {
    EXPECT_NEAR(o->position().y, 0.5f, 0.02f) << o->name();
    EXPECT_GT(std::fabs(glm::dot(o->rotation(), kIdentity)), 1.0f - 1e-4f) << o->name();
  }
  EXPECT_NEAR(offset.position().x, -6.0f, 0.01f);
}

TEST_F(RigidbodyTest, SleepingBodyWakesWhenTheStaticFloorUnderItGrows) {
  SceneObject& ground = floor();
  SceneObject& crate = box("Crate", Vec3(0, 0.5f, 0));
  steps(150);
  ASSERT_TRUE(body(crate).isSleeping());
  ground.setLocalScale(Vec3(1, 3, 1));  // its top rises from 0 to 1
  steps(30);
  EXPECT_NEAR(crate.position().y, 1.5f, 0.05f);
}

TEST_F(RigidbodyTest, TinyMassesHugeAndZeroScalesStayFinite) {
  box("Ground", Vec3(0, -0.5f, 0), Vec3(20000, 1, 20000), 0.0f);
  struct Case {
    const char* name;
    float mass;
    Vec3 scale;
    Vec3 position;
  };
  const Case cases[] = {
      {"Feather", 0.0001f, Vec3(1), Vec3(0, 3, 0)},
      {"Nothing", 1.0f, Vec3(0), Vec3(10, 3, 0)},
      {"Flat", 1.0f, Vec3(1, 0, 1), Vec3(20, 3, 0)},
      {"Giant", 1.0f, Vec3(1000), Vec3(3000, 1010, 0)},
      {"FeatherGiant", 0.0001f, Vec3(1000), Vec3(-3000, 1010, 0)},
  };
  for (const Case& c : cases) {
    SceneObject& o = box(c.name, c.position, Vec3(1.0f), c.mass);
    o.setLocalScale(c.scale);
    o.addComponent<SphereCollider>();
    o.addComponent<CapsuleCollider>();
  }
  // The feather is struck hard by a heavy body.
  SceneObject& hammer = box("Hammer", Vec3(0, 8, 0), Vec3(1.0f), 100.0f);
  body(hammer).setVelocity(Vec3(0, -40, 0));
  for (int i = 0; i < 150; ++i) {
    steps(1);
    for (const Case& c : cases) {
      SceneObject& o = *scene().findByPath(c.name);
      ASSERT_TRUE(isFinite(o.position()) && isFinite(o.rotation())) << c.name << " step " << i;
      ASSERT_TRUE(isFinite(body(o).velocity()) && isFinite(body(o).angularVelocity())) << c.name;
    }
  }
  EXPECT_TRUE(e.log().empty()) << e.log().front();
  EXPECT_NEAR(scene().findByPath("Nothing")->position().y, 0.0f, 0.05f);  // a speck on the floor
  // Spheres keep their shape under a flat scale: the flat one rests on its sphere.
  EXPECT_NEAR(scene().findByPath("Flat")->position().y, 0.5f, 0.05f);
}

TEST_F(RigidbodyTest, StaticColliderScaledHugeAndBackLeavesTheWorldWorking) {
  floor();
  int n = 0;
  for (float huge : {1e10f, 1e20f, 1e38f})
    for (bool sphere : {false, true}) {
      SCOPED_TRACE(std::to_string(huge) + (sphere ? " sphere" : " box"));
      float x = -15.0f + 6.0f * float(n++);
      SceneObject& block = scene().createObject("Block");
      block.setLocalPosition(Vec3(x + 3, 0.5f, 0));
      if (sphere)
        block.addComponent<SphereCollider>();
      else
        block.addComponent<BoxCollider>();
      steps(1);
      block.setLocalScale(Vec3(huge));
      steps(3);
      block.setLocalScale(Vec3(1.0f));
      steps(1);
      // Something that comes later lands on the floor, and a ray finds the floor.
      SceneObject& crate = box("Crate", Vec3(x, 3, 0));
      steps(60);
      EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
      auto hit = physics().raycast(Vec3(x, 10, 0), Vec3(0, -1, 0));
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->collider->object().name(), "Crate");
      scene().destroyImmediate(block);
      scene().destroyImmediate(crate);
    }
}

TEST_F(RigidbodyTest, RunawayBodyIsPutBackAtRestWithOneLogLinePerIncident) {
  floor();
  SceneObject& rocket = box("Rocket", Vec3(0, 0.5f, 0));
  steps(5);
  Vec3 before = rocket.position();
  for (int i = 0; i < 3; ++i) {  // code keeps writing it: one line, not three
    body(rocket).setVelocity(Vec3(0, 1e20f, 0));
    steps(1);
    EXPECT_NEAR(glm::length(rocket.position() - before), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(body(rocket).velocity()), 0.0f, 1e-3f);
  }
  ASSERT_EQ(e.log().size(), 1u);
  EXPECT_NE(e.log()[0].find("Rocket"), std::string::npos);

  steps(60);
  rocket.setPosition(Vec3(NAN, 0, 0));  // code writes a NaN pose: a second incident
  steps(3);
  EXPECT_NEAR(glm::length(rocket.position() - before), 0.0f, 1e-2f);
  ASSERT_EQ(e.log().size(), 2u);
  EXPECT_NE(e.log()[1].find("Rocket"), std::string::npos);
}

}  // namespace
}  // namespace swell::test
