// Figures falling into ragdoll state: the hit thresholds and tags of both detection modes, the
// fall by its own speed, what activation does to the limbs, the colour and the sound, the master
// switch, missing parts, and the shipped figure collapsing in one piece.
#include "characters/ragdoll.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/animator.h"
#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

const char* kSoundManager = test::kSoundManagerObject;

struct Figure {
  std::string ragdoll = "";  // extra Ragdoll settings, each followed by a comma
  std::string rootParts = R"({"type": "Rigidbody", "useGravity": false, "constraints": 126},
      {"type": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]},
      {"type": "MeshRenderer", "materials": [{"color": [1, 0, 0, 1]}, {"color": [0, 1, 0, 1]}]})";
};

// A small figure standing at the origin: a root with its body, capsule and renderer, and one limb
// inside the capsule.
std::string figureJson(const Figure& f) {
  return R"({"name": "Figure", "components": [
      {"type": "Ragdoll", )" +
         f.ragdoll + R"( "dieColor": [0.5, 0.5, 0.5, 1], "dieSFX": {"clip": "sounds/die.wav"}})" +
         (f.rootParts.empty() ? "" : ", " + f.rootParts) + R"(],
    "children": [{"name": "Limb", "position": [0, 1, 0],
      "components": [{"type": "Rigidbody", "useGravity": false},
                     {"type": "BoxCollider", "size": [0.3, 0.3, 0.3]}]}]})";
}

// Something thrown at the figure from the side, with no gravity, at `speed` m/s.
std::string projectileJson(const std::string& tag, float speed, bool bodyOnOwnObject = true) {
  char v[64];
  std::snprintf(v, sizeof v, "[%.9g, 0, 0]", double(speed));
  std::string body =
      std::string(R"({"type": "Rigidbody", "useGravity": false, "velocity": )") + v + "}";
  if (bodyOnOwnObject)
    return R"({"name": "Shot", "tag": ")" + tag + R"(", "position": [-1.5, 1, 0],
      "components": [)" +
           body + R"(, {"type": "SphereCollider", "radius": 0.3}]})";
  // The collider sits on a child: the body is the parent's, not the entering object's own.
  return R"({"name": "Shot", "tag": ")" + tag + R"(", "position": [-1.5, 1, 0],
      "components": [)" +
         body + R"(], "children": [{"name": "Tip", "tag": ")" + tag + R"(",
        "components": [{"type": "SphereCollider", "radius": 0.3}]}]})";
}

class RagdollTest : public ::testing::Test {
 protected:
  RagdollTest() { test::writeWav(dir.path, "sounds/die.wav", 0.2); }

  void load(const std::vector<std::string>& objects) {
    engine.emplace(test::TestEngineOptions{.assets = {dir.path}});
    std::string scene =
        std::string(R"({"physics": {"gravity": [0, -9.81, 0]}, "objects": [)") + kSoundManager;
    for (auto& o : objects) scene += ", " + o;
    scene += "]}";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
  }
  Ragdoll& ragdoll() { return *(*engine)->scene().findObjectOfType<Ragdoll>(); }
  Rigidbody& limb() {
    return *(*engine)->scene().findByPath("Figure/Limb")->getComponent<Rigidbody>();
  }
  int dieSounds() {
    int n = 0;
    for (auto& e : (*engine)->trace("sounds"))
      if (e.value("clip", "") == "sounds/die.wav") ++n;
    return n;
  }

  test::TempDir dir;
  std::optional<TestEngine> engine;
};

TEST_F(RagdollTest, ContactModeKnocksOverAtTheThresholdAndByTag) {
  struct Case {
    const char* tag;
    float speed;
    bool allow;
    bool falls;
  };
  const float limit = 2.5f;
  const Case cases[] = {
      {"Rock", limit, false, true},      {"Rock", std::nextafter(limit, 0.0f), false, false},
      {"Untagged", 20.0f, false, false}, {"Untagged", 20.0f, true, false},
      {"Player", 20.0f, false, false},   {"Player", 20.0f, true, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.speed) +
                 (c.allow ? ", allowed" : ""));
    Figure f;
    f.ragdoll = std::string(R"("impactForce": 2.5, "ragdollVelocity": 100, )") +
                R"("allowTriggerByRagdoll": )" + (c.allow ? "true," : "false,");
    load({figureJson(f), projectileJson(c.tag, c.speed)});
    engine->frames(60);
    EXPECT_EQ(ragdoll().IsRagdoll(), c.falls);
    EXPECT_EQ(dieSounds(), c.falls ? 1 : 0);
  }
}

TEST_F(RagdollTest, TriggerModeCountsTheEnteringBodysOwnSpeed) {
  struct Case {
    const char* name;
    std::string shot;
    bool allow;
    bool falls;
    const char* line;
  };
  const Case cases[] = {
      {"fast enough", projectileJson("Rock", 3.0f), false, true, "Hit2nd"},
      {"too slow", projectileJson("Rock", 2.9f), false, false, nullptr},
      {"untagged, allowed", projectileJson("Untagged", 3.0f), true, true, "Hit1st"},
      {"player, not allowed", projectileJson("Player", 9.0f), false, false, nullptr},
      {"player, allowed", projectileJson("Player", 9.0f), true, true, "Hit1st"},
      {"no body of its own", projectileJson("Rock", 9.0f, false), false, false, nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Figure f;
    f.ragdoll = std::string(R"("useTrigger": true, "impactForce": 3, "ragdollVelocity": 100, )") +
                R"("allowTriggerByRagdoll": )" + (c.allow ? "true," : "false,");
    load({figureJson(f), c.shot});
    auto& r = ragdoll();
    EXPECT_TRUE(r.mainCollider->isTrigger());
    EXPECT_TRUE(r.rb->isKinematic());
    engine->frames(60);
    EXPECT_EQ(r.IsRagdoll(), c.falls);
    EXPECT_EQ(engine->logged("Hit1st"), c.line && std::string(c.line) == "Hit1st");
    EXPECT_EQ(engine->logged("Hit2nd"), c.line && std::string(c.line) == "Hit2nd");
  }
}

TEST_F(RagdollTest, FallsByItsOwnSpeedOrSpinAndTheLimbsCarryItOn) {
  struct Case {
    const char* name;
    const char* ragdollVelocity;
    const char* motion;  // the root body's velocity settings
    bool falls;
  };
  const Case cases[] = {
      {"left at 0: at the first step", "0", "", true},
      {"moving fast", "4", R"(, "velocity": [0, 0, 5])", true},
      {"spinning fast", "4", R"(, "angularVelocity": [0, 5, 0])", true},
      {"both below", "4", R"(, "velocity": [0, 0, 3], "angularVelocity": [0, 3, 0])", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Figure f;
    f.ragdoll = std::string(R"("ragdollVelocity": )") + c.ragdollVelocity + ",";
    f.rootParts = std::string(R"({"type": "Rigidbody", "useGravity": false)") + c.motion + R"(},
      {"type": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]})";
    load({figureJson(f)});
    engine->frames(2);  // the first physics step falls in the second frame
    auto& r = ragdoll();
    EXPECT_EQ(r.IsRagdoll(), c.falls);
    if (!c.falls) continue;
    Rigidbody& root = *r.rb;
    EXPECT_NEAR(glm::length(r.velocity - root.velocity()), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(r.angularVelocity - root.angularVelocity()), 0.0f, 0.01f);
    // The limb started from the root's motion (gravity has pulled it for under a step since).
    EXPECT_NEAR(limb().velocity().z, r.velocity.z, 0.05f);
  }
}

TEST_F(RagdollTest, ActivationFreesTheLimbsTintsTheFigureAndPlaysTheDieSound) {
  Figure f;
  f.ragdoll = R"("impactForce": 1, "ragdollVelocity": 100,)";
  load({figureJson(f), projectileJson("Rock", 5.0f)});
  auto& r = ragdoll();
  ASSERT_EQ(r.childColliders.size(), 2u);
  ASSERT_EQ(r.childRbs.size(), 2u);
  // Contact mode: the limb never pushes the root collider it sits in.
  Physics& physics = Physics::of(**engine);
  EXPECT_TRUE(physics.isIgnoringCollision(*r.childColliders[1], *r.mainCollider));
  EXPECT_FALSE(r.rb->isKinematic());
  engine->frames(60);
  ASSERT_TRUE(r.IsRagdoll());
  EXPECT_EQ(r.rb->constraints(), 0);
  EXPECT_FALSE(r.rb->useGravity());
  EXPECT_FALSE(r.mainCollider->enabled());
  EXPECT_FLOAT_EQ(limb().mass(), 0.0001f);
  EXPECT_TRUE(limb().useGravity());
  EXPECT_LT(limb().velocity().y, -1.0f);  // it falls
  for (auto& m : r.renderer->materials) EXPECT_EQ(m.color, (Color{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(dieSounds(), 1);
}

TEST_F(RagdollTest, WithTheMasterSwitchOffNothingHappensButTheFlagsStaySettable) {
  Figure f;
  f.ragdoll = R"("activeScript": false, "impactForce": 1,)";
  load({figureJson(f), projectileJson("Rock", 9.0f)});
  engine->frames(60);
  auto& r = ragdoll();
  EXPECT_FALSE(r.IsRagdoll());
  EXPECT_FALSE(r.mainCollider);  // nothing was collected
  EXPECT_EQ(dieSounds(), 0);
  EXPECT_FLOAT_EQ(limb().mass(), 1.0f);
  r.IsRagdoll(true);
  r.IsTrigger(true);
  engine->frames(1);
  EXPECT_TRUE(r.IsRagdoll());
  EXPECT_TRUE(r.IsTrigger());
  EXPECT_FLOAT_EQ(limb().mass(), 1.0f);  // the flag alone switches no physics
}

TEST_F(RagdollTest, MissingPartsSkipOnlyTheStepsThatNeedThem) {
  struct Case {
    const char* name;
    std::string rootParts;
  };
  const Case cases[] = {
      {"no renderer", R"({"type": "Rigidbody", "useGravity": false, "constraints": 126},
        {"type": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]})"},
      // A static root: hit through its collider, with no root body to free.
      {"no root body", R"({"type": "CapsuleCollider", "radius": 0.4, "height": 2,
        "center": [0, 1, 0]}, {"type": "MeshRenderer"})"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Figure f;
    f.ragdoll = R"("impactForce": 1, "ragdollVelocity": 100,)";
    f.rootParts = c.rootParts;
    load({figureJson(f), projectileJson("Rock", 5.0f)});
    engine->frames(60);
    EXPECT_TRUE(ragdoll().IsRagdoll());
    EXPECT_FLOAT_EQ(limb().mass(), 0.0001f);
    EXPECT_EQ(dieSounds(), 1);
  }
}

TEST_F(RagdollTest, EveryFurtherQualifyingHitActivatesAgain) {
  Figure f;
  f.ragdoll = R"("useTrigger": true, "impactForce": 1, "ragdollVelocity": 100,)";
  load({figureJson(f), projectileJson("Rock", 5.0f)});
  engine->frames(60);
  ASSERT_TRUE(ragdoll().IsRagdoll());
  EXPECT_EQ(dieSounds(), 1);
  // The trigger volume is off now; a hit reported to the component again still counts.
  ragdoll().onTriggerEnter(*(*engine)->scene().findByPath("Shot")->getComponent<Collider>());
  EXPECT_EQ(dieSounds(), 2);
}

// The shipped figure, knocked over where it stands: it collapses in one piece, every limb still
// at its joint, and comes to rest on the floor in the die colour.
TEST(ShippedFigure, CollapsesInOnePieceAndComesToRest) {
  TestEngine e(test::TestEngineOptions{.assets = test::gameAssets()});
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*e, std::string(R"({"objects": [)") + kSoundManager + R"(,
    {"name": "Floor", "position": [0, -0.1, 0], "scale": [10, 0.2, 10],
     "components": [{"type": "BoxCollider"}]},
    {"template": "prefabs/figure.json", "name": "Figure",
     "overrides": [{"type": "Ragdoll", "fields": {"ragdollVelocity": 0}}]}]})",
                                  error))
      << error;
  SceneObject& figure = *e->scene().findByPath("Figure");
  // Where each limb sits on the limb it hangs from, as authored.
  std::vector<std::pair<SceneObject*, Vec3>> joints;
  figure.visit([&](SceneObject& o) {
    if (o.getComponent<Joint>()) joints.push_back({&o, o.localPosition()});
    return true;
  });
  ASSERT_EQ(joints.size(), 10u);  // spine, head, two arms and two legs of two parts each
  auto& ragdoll = *figure.getComponent<Ragdoll>();
  auto limbs = figure.getComponentsInChildren<Rigidbody>();
  for (auto* b : limbs) {
    if (&b->object() == &figure) continue;
    EXPECT_TRUE(b->posedByAnimation()) << b->object().path();
  }

  e.frames(180);
  ASSERT_TRUE(ragdoll.IsRagdoll());
  EXPECT_FALSE(ragdoll.anim->enabled());
  Color grey = ragdoll.dieColor;
  for (auto& m : ragdoll.renderer->materials) EXPECT_EQ(m.color, grey);
  for (auto* b : limbs) {
    if (&b->object() == &figure) continue;
    SCOPED_TRACE(b->object().path());
    EXPECT_FALSE(b->posedByAnimation());
    EXPECT_FLOAT_EQ(b->mass(), 0.0001f);
    EXPECT_LT(b->object().position().y, 0.6f);             // down on the floor
    EXPECT_GT(b->object().position().y, -0.05f);           // and not through it
    EXPECT_LT(glm::length(b->velocity()), 0.2f);           // at rest
    EXPECT_LT(glm::length(b->object().position()), 2.0f);  // where it stood
  }
  for (auto& [limb, authored] : joints)
    EXPECT_LT(glm::length(limb->localPosition() - authored), 0.05f) << limb->path();
}

}  // namespace
}  // namespace swell
