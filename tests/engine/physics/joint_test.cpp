// Joints: a hinge swings in its plane about its anchor, a fixed joint keeps two bodies' pose, a
// cone twist authored in level data keeps its anchor and its swing limit.
#include <cmath>
#include <vector>

#include "engine/physics/fixed_joint.h"
#include "engine/physics/hinge_joint.h"
#include "physics_test_support.h"

namespace swell::test {
namespace {

using JointTest = PhysicsTest;

TEST_F(JointTest, HingeToTheWorldSwingsInItsPlaneAboutTheAnchor) {
  SceneObject& bob = box("Bob", Vec3(2, 5, 0), Vec3(0.5f));
  auto& hinge = bob.addComponent<HingeJoint>();
  hinge.setAnchor(Vec3(-2, 0, 0));  // world (0, 5, 0)
  hinge.setAxis(Vec3(0, 0, 1));
  float lowest = 5.0f;
  for (int i = 0; i < 100; ++i) {
    steps(1);
    Vec3 p = bob.position();
    ASSERT_NEAR(glm::length(p - Vec3(0, 5, 0)), 2.0f, 0.03f) << "step " << i;
    ASSERT_NEAR(p.z, 0.0f, 1e-3f);
    lowest = std::min(lowest, p.y);
  }
  EXPECT_LT(lowest, 3.1f);  // it swung right down through the bottom
}

TEST_F(JointTest, FixedJointKeepsTwoBodiesTogetherThroughALanding) {
  floor();
  SceneObject& a = box("A", Vec3(0, 3, 0));
  SceneObject& b = box("B", Vec3(1.25f, 3.5f, 0), Vec3(0.5f), 0.2f);
  b.addComponent<FixedJoint>().setConnectedBody(&body(a));
  Quat relative = glm::inverse(a.rotation()) * b.rotation();
  Vec3 offset = glm::inverse(a.rotation()) * (b.position() - a.position());
  steps(120);
  EXPECT_LT(a.position().y, 1.0f);  // it fell and landed
  Vec3 nowOffset = glm::inverse(a.rotation()) * (b.position() - a.position());
  EXPECT_NEAR(glm::length(nowOffset - offset), 0.0f, 0.02f);
  Quat nowRelative = glm::inverse(a.rotation()) * b.rotation();
  EXPECT_NEAR(std::fabs(glm::dot(nowRelative, relative)), 1.0f, 1e-3f);
}

TEST_F(JointTest, ConeTwistFromLevelDataKeepsItsAnchorAndSwingLimit) {
  std::string error;
  ASSERT_TRUE(loadSceneText(*e, R"({"objects": [
    {"id": "shoulder", "name": "Shoulder", "position": [0, 5, 0],
     "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.2}]},
    {"name": "Arm", "position": [0, 3.5, 0],
     "components": [
       {"type": "Rigidbody", "mass": 0.5, "velocity": [6, 0, 0]},
       {"type": "CapsuleCollider", "radius": 0.2, "height": 1.6},
       {"type": "ConeTwistJoint", "connectedBody": {"ref": "shoulder"}, "anchor": [0, 1, 0],
        "axis": [0, 1, 0], "swingSpan1": 30, "swingSpan2": 30, "twistSpan": 10}]}]})",
                            error))
      << error;
  SceneObject& arm = *scene().findByPath("Arm");
  float widest = 0.0f;
  for (int i = 0; i < 80; ++i) {
    steps(1);
    Vec3 anchor = arm.transformPoint(Vec3(0, 1, 0));
    ASSERT_NEAR(glm::length(anchor - Vec3(0, 4.5f, 0)), 0.0f, 0.05f) << "step " << i;
    float tilt =
        glm::degrees(std::acos(std::clamp(glm::dot(arm.up(), Vec3(0, 1, 0)), -1.0f, 1.0f)));
    widest = std::max(widest, tilt);
  }
  EXPECT_GT(widest, 20.0f);  // the push swung it out...
  EXPECT_LT(widest, 36.0f);  // ...as far as the cone allows
}

TEST_F(JointTest, FeatherLightLimbsOnAHeavyTorsoHoldTogetherAndStayFinite) {
  // A figure gone limp: limbs of 0.0001 kg jointed to a torso and to each other, falling.
  floor();
  SceneObject& torso = box("Torso", Vec3(0, 3, 0), Vec3(0.6f, 1, 0.3f), 1.0f);
  SceneObject* parent = &torso;
  std::vector<SceneObject*> limbs;
  for (int i = 0; i < 4; ++i) {
    SceneObject& limb = box("Limb" + std::to_string(i), Vec3(0.6f * float(i + 1), 3.4f, 0),
                            Vec3(0.5f, 0.2f, 0.2f), 0.0001f);
    auto& hinge = limb.addComponent<HingeJoint>();
    hinge.setConnectedBody(&body(*parent));
    hinge.setAnchor(Vec3(-0.3f, 0, 0));
    hinge.setAxis(Vec3(0, 0, 1));
    body(limb).setVelocity(Vec3(0, 3, 2));
    limbs.push_back(&limb);
    parent = &limb;
  }
  body(torso).setVelocity(Vec3(0, 0, -4));
  float worst = 0.0f, last = 0.0f;
  for (int i = 0; i < 150; ++i) {
    steps(1);
    last = 0.0f;
    SceneObject* prev = &torso;
    for (SceneObject* limb : limbs) {
      ASSERT_TRUE(isFinite(limb->position())) << limb->name() << " step " << i;
      // Each joint sits at its limb's anchor and where that point was on the part before it.
      Vec3 joint = limb->transformPoint(Vec3(-0.3f, 0, 0));
      Vec3 end = prev == &torso ? torso.transformPoint(Vec3(0.3f, 0.4f, 0))
                                : prev->transformPoint(Vec3(0.3f, 0, 0));
      last = std::max(last, glm::length(joint - end));
      prev = limb;
    }
    worst = std::max(worst, last);
  }
  // The jolts stretch the chain a little for a moment; it never comes apart.
  EXPECT_LT(worst, 0.2f);
  EXPECT_LT(last, 0.03f);
  EXPECT_LT(torso.position().y, 1.0f);
  EXPECT_TRUE(e.log().empty());
}

TEST_F(JointTest, ObjectsThatGrowKeepTheirJointsAtTheirPlaceOnThem) {
  struct Case {
    const char* name;
    Vec3 shapeCenter;  // of the jointed object's box
    Vec3 anchor;
    bool onGrowingBase;  // fixed to a kinematic base that grows, else hinged to the world
  };
  const Case cases[] = {
      {"hinge at the origin of an off-centre shape", Vec3(0.5f, 0, 0), Vec3(0), false},
      {"hinge at the edge", Vec3(0), Vec3(-0.5f, 0, 0), false},
      {"fixed to a growing base", Vec3(0), Vec3(-0.25f, 0, 0), true},
  };
  struct Built {
    SceneObject* part;
    SceneObject* grows;
    Vec3 jointOnGrower;  // the joint's place, in the local space of what grows
  };
  std::vector<Built> built;
  float x = 0.0f;
  for (const Case& c : cases) {
    SceneObject& part = box(c.name, Vec3(x += 10.0f, 5, 0), Vec3(1.0f, 2.0f, 0.1f));
    part.getComponent<BoxCollider>()->setCenter(c.shapeCenter);
    body(part).setUseGravity(false);
    Joint* joint = nullptr;
    SceneObject* grows = &part;
    if (c.onGrowingBase) {
      grows = &box(std::string(c.name) + " base", part.position() - Vec3(1.25f, 0, 0));
      body(*grows).setIsKinematic(true);
      joint = &part.addComponent<FixedJoint>();
      joint->setConnectedBody(&body(*grows));
    } else {
      joint = &part.addComponent<HingeJoint>();
      joint->setAxis(Vec3(0, 1, 0));
    }
    joint->setAnchor(c.anchor);
    built.push_back({&part, grows, grows->inverseTransformPoint(part.transformPoint(c.anchor))});
  }
  steps(5);
  std::vector<Vec3> worldBefore;
  for (const Built& b : built) {
    worldBefore.push_back(b.grows->transformPoint(b.jointOnGrower));
    b.grows->setLocalScale(Vec3(2.0f));
  }
  steps(50);
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Built& b = built[i];
    Vec3 onPart = b.part->transformPoint(cases[i].anchor);
    // Tied to the world, the joint stays put; on the base, it moves out with the base's surface.
    Vec3 expected =
        cases[i].onGrowingBase ? b.grows->transformPoint(b.jointOnGrower) : worldBefore[i];
    EXPECT_NEAR(glm::length(onPart - expected), 0.0f, 0.01f);
  }
}

TEST_F(JointTest, JointWithoutABodyOnItsObjectSaysSoOnce) {
  SceneObject& loose = scene().createObject("Loose");
  loose.addComponent<HingeJoint>();
  steps(5);
  ASSERT_EQ(e.log().size(), 1u);
  EXPECT_EQ(e.log()[0], "Loose: HingeJoint needs a running Rigidbody on its own object");
}

}  // namespace
}  // namespace swell::test
