// What the debug view shows of a game scene while the beam grows a box: the beam's own ray and
// hit, the thresholds watching the box with numbers that agree with what the props then do, and
// the game state in the corner.
#include <gtest/gtest.h>

#include <cstdio>

#include "aim/beam_fixture.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/debug_view.h"

namespace swell {
namespace {

using test::BeamGame;
using test::BeamOptions;

const char* const kWatchedBoxLevel = R"({"name": "Level",
  "components": [{"type": "Level", "TriggerObject": true, "checkBoxes": [{"ref": "zone"}]}],
  "children": [
    {"id": "box", "name": "Box", "tag": "ResizableObject", "scale": [1, 2, 4],
     "components": [{"type": "Rigidbody", "mass": 2, "useGravity": false}, {"type": "BoxCollider"},
                    {"type": "MeshRenderer"}]},
    {"name": "Gate", "position": [20, 0, 0],
     "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider"},
                    {"type": "TriggerOnSize", "kinematicToggle": true, "massGreaterThan": 2.5,
                     "triggerObject": [{"ref": "box", "component": "Rigidbody"}]}]},
    {"id": "plank", "name": "Plank", "position": [-20, 0, 0],
     "components": [{"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider"}]},
    {"name": "Pad", "position": [-20, 5, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true},
                    {"type": "PlatformTrigger", "platform": {"ref": "plank", "component": "Rigidbody"},
                     "sizeToTrigger": [0, 0, 5], "triggerTag": "ResizableObject"}]},
    {"id": "zone", "name": "Zone", "position": [30, 0, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true},
                    {"type": "CheckBox", "usingTrigger": true, "objectWithTag": "ResizableObject"}]}
  ]})";

using test::kMiddle;

struct Threshold {
  float value = -1, limit = -1, left = -1;
  bool reached = false;
  std::string whom;
};

/// The text by `at` that begins with `word`, read back into its numbers.
Threshold readThreshold(const DebugDraw& d, Vec3 at, const char* word) {
  Threshold t;
  for (auto& text : d.texts()) {
    if (glm::length(text.at - at) > 1e-4f || text.text.rfind(word, 0) != 0) continue;
    char whom[64] = "";
    const char* s = text.text.c_str();
    t.reached = text.color == debug_colors::kReached;
    if (std::string(word) == "mass") {
      if (std::sscanf(s, "mass %f / %f kg: %f to release %63s", &t.value, &t.limit, &t.left,
                      whom) != 4)
        std::sscanf(s, "mass %f kg >= %f: releases %63s", &t.value, &t.limit, whom);
    } else if (std::sscanf(s, "size %f / %f: %f to set off %63s", &t.value, &t.limit, &t.left,
                           whom) != 4) {
      std::sscanf(s, "size %f >= %f: sets off %63s", &t.value, &t.limit, whom);
    }
    t.whom = whom;
  }
  return t;
}

TEST(BeamDebugView, ShowsTheBeamsHitAndTheThresholdsWatchingTheBoxAsTheyStand) {
  BeamOptions o;
  o.levels = {kWatchedBoxLevel};
  BeamGame g(o);
  DebugView view;
  DebugDraw draw;
  g.frames(2);
  g.hold(kMiddle, 15);
  view.collect(g.engine(), draw);

  // The beam's own ray, as it cast it this frame: it meets the box's near face, as the last
  // physics step sized it (the hit grows the box by a frame's worth after the cast).
  SceneObject& box = g.find("Level/Box");
  const EnlargeLight& beam = g.beam();
  ASSERT_TRUE(beam.rayHit);
  EXPECT_NEAR(beam.rayHitPoint.z, -box.localScale().z * 0.5f, 0.01f);
  int hits = 0;
  for (auto& p : draw.points())
    hits += p.color == debug_colors::kRay && glm::length(p.at - beam.rayHitPoint) < 1e-5f;
  EXPECT_EQ(hits, 1);
  bool ray = false;
  for (auto& l : draw.lines())
    ray = ray || (l.color == debug_colors::kRay && l.a == beam.rayOrigin &&
                  glm::length(l.b - beam.rayHitPoint) < 1e-5f);
  EXPECT_TRUE(ray);

  // Below both thresholds: how far each is, in the props' own terms.
  Rigidbody& gate = *g.find("Level/Gate").getComponent<Rigidbody>();
  float mass = box.getComponent<Rigidbody>()->mass();
  EXPECT_NEAR(mass, 2.25f, 0.02f);
  Threshold m = readThreshold(draw, box.position(), "mass");
  EXPECT_NEAR(m.value, mass, 0.005f);
  EXPECT_FLOAT_EQ(m.limit, 2.5f);
  EXPECT_NEAR(m.left, 2.5f - mass, 0.006f);
  EXPECT_FALSE(m.reached);
  EXPECT_EQ(m.whom, "Gate");
  EXPECT_TRUE(gate.isKinematic());
  Threshold s = readThreshold(draw, box.position(), "size");
  EXPECT_NEAR(s.value, glm::length(box.localScale()), 0.005f);
  EXPECT_FLOAT_EQ(s.limit, 5.0f);
  EXPECT_NEAR(s.left, 5.0f - s.value, 0.006f);
  EXPECT_EQ(s.whom, "Pad");

  // Each threshold says what it states only once the props agree: past the mass the gate is free.
  g.frames(30);
  view.collect(g.engine(), draw);
  m = readThreshold(draw, box.position(), "mass");
  EXPECT_TRUE(m.reached);
  EXPECT_NEAR(m.value, box.getComponent<Rigidbody>()->mass(), 0.005f);
  EXPECT_FALSE(gate.isKinematic());
  EXPECT_TRUE(readThreshold(draw, box.position(), "size").reached);

  std::vector<std::string> corner;
  for (auto& c : draw.corner()) corner.push_back(c.text);
  EXPECT_EQ(corner, (std::vector<std::string>{"game Playing, Tap", "level 1, outcome Playing",
                                              "goal zones 0 / 1"}));

  // Released, the beam casts nothing: the last ray is not shown as if it were this frame's.
  g.release();
  g.frames(1);
  view.collect(g.engine(), draw);
  for (auto& l : draw.lines()) EXPECT_FALSE(l.color == debug_colors::kRay);
}

}  // namespace
}  // namespace swell
