// The shipped runner and enemy templates and their ragdoll clones: the clones match their
// figures node for node and fall in one piece while the figures stand, and every beat of the
// fight clips is read by a figure that samples its curves once a frame, whatever the frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "characters/enemy.h"
#include "characters/player.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/joint.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

// The shipped templates, each placed on its own, far from the others, on one floor.
void loadShipped(TestEngine& e, const std::vector<std::string>& instances) {
  std::string scene = std::string(R"({"objects": [)") + test::kSoundManagerObject + R"(,
    {"name": "Floor", "position": [0, -0.1, 0], "scale": [40, 0.2, 40],
     "components": [{"type": "BoxCollider"}]})";
  for (auto& i : instances) scene += ", " + i;
  scene += "]}";
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*e, scene, error)) << error;
}

std::string instance(const std::string& file, const std::string& name, float x) {
  return R"({"template": "prefabs/)" + file + R"(", "name": ")" + name + R"(", "position": [)" +
         std::to_string(x) + ", 0, 0]}";
}

// The order in which the death sequence pairs the nodes: active ones, depth first.
std::vector<std::string> activeNodes(SceneObject& root) {
  std::vector<std::string> names;
  root.visit(
      [&](SceneObject& o) {
        names.push_back(o.name());
        return true;
      },
      false);
  return names;
}

TEST(ShippedFighters, RagdollClonesMatchTheirFigureNodeForNodeAndFallInOnePiece) {
  TestEngine e(test::TestEngineOptions{.assets = test::gameAssets()});
  loadShipped(e, {instance("runner.json", "Runner", -9), instance("runner_ragdoll.json", "RC", -3),
                  instance("enemy.json", "Enemy", 3), instance("enemy_ragdoll.json", "EC", 9)});
  struct Pair {
    const char* figure;
    const char* clone;
  };
  std::vector<std::pair<SceneObject*, Vec3>> joints;  // each clone limb where it hangs
  for (Pair p : {Pair{"Runner", "RC"}, Pair{"Enemy", "EC"}}) {
    SCOPED_TRACE(p.figure);
    SceneObject& figure = *e->scene().findByPath(p.figure);
    SceneObject& clone = *e->scene().findByPath(p.clone);
    std::vector<std::string> nodes = activeNodes(figure);
    nodes.front() = clone.name();  // the roots are named apart here
    EXPECT_EQ(activeNodes(clone), nodes);
    EXPECT_EQ(nodes.size(), 12u);
    EXPECT_FALSE(clone.getComponent<Animator>());
    clone.visit([&](SceneObject& o) {
      if (o.getComponent<Joint>()) joints.push_back({&o, o.localPosition()});
      return true;
    });
  }
  ASSERT_EQ(joints.size(), 20u);

  e.frames(180);
  for (const char* figure : {"Runner", "Enemy"}) {
    SCOPED_TRACE(figure);
    // Still on its feet: its limbs, posed inside its body, do not push it apart.
    SceneObject& f = *e->scene().findByPath(figure);
    EXPECT_NEAR(f.position().y, 0.0f, 0.05f);
    EXPECT_NEAR(f.position().x, f.name() == "Runner" ? -9.0f : 3.0f, 0.01f);
    EXPECT_GT(f.find("Hips")->position().y, 0.8f);
  }
  for (auto& [limb, authored] : joints) {
    SCOPED_TRACE(limb->path());
    EXPECT_LT(limb->position().y, 0.6f);                              // down on the floor
    EXPECT_GT(limb->position().y, -0.05f);                            // and not through it
    EXPECT_LT(glm::length(limb->localPosition() - authored), 0.05f);  // still joined
  }
}

// A figure of the shipped template in one fight stance, its own component switched off so that
// only the test sets the stance. Over four seconds at `fps`, every pass of a clip's beat (half
// way through each punch and each kick) is seen by at least one frame as a curve at or above the
// threshold its reader uses.
struct BeatCase {
  const char* prefab;
  const char* stance;  // the bool set
  float punchThreshold;
  float kickThreshold;
};

class FightBeats : public ::testing::TestWithParam<BeatCase> {};

TEST_P(FightBeats, EveryBeatIsSeenAtAnyFrameRate) {
  const BeatCase& c = GetParam();
  for (double fps : {60.0, 58.7, 55.3, 47.9}) {
    SCOPED_TRACE(fps);
    TestEngine e(test::TestEngineOptions{.assets = test::gameAssets()});
    loadShipped(e, {instance(c.prefab, "Figure", 0)});
    SceneObject& figure = *e->scene().findByPath("Figure");
    if (auto* p = figure.getComponent<Player>()) p->setEnabled(false);
    if (auto* en = figure.getComponent<Enemy>()) en->setEnabled(false);
    Animator& a = *figure.getComponent<Animator>();
    a.SetBool(c.stance, true);

    int passes = 0, beats = 0;
    std::string state;
    double time = 0.0;
    bool onBeat = false;
    for (int i = 0; i < int(4.0 * fps); ++i) {
      e.frames(1, fps);
      std::string now = a.stateName(0);
      double t = a.normalizedTime(0);
      if (now == state && std::floor(t - 0.5) > std::floor(time - 0.5)) ++passes;
      state = now;
      time = t;
      bool beat = a.GetFloat("PunchSound") >= c.punchThreshold ||
                  a.GetFloat("KickSound") >= c.kickThreshold;
      if (beat && !onBeat) ++beats;
      onBeat = beat;
    }
    EXPECT_GE(passes, 5);
    // A beat read just before the run ends may come before its pass is counted.
    EXPECT_GE(beats, passes);
    EXPECT_LE(beats, passes + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedFighters, FightBeats,
                         ::testing::Values(BeatCase{"runner.json", "Fighting", 0.85f, 0.5f},
                                           BeatCase{"runner.json", "Kicking", 0.85f, 0.5f},
                                           BeatCase{"enemy.json", "Fighting", 0.9f, 0.5f}),
                         [](const ::testing::TestParamInfo<BeatCase>& info) {
                           std::string name = std::string(info.param.prefab) + info.param.stance;
                           return name.substr(0, name.find('.')) +
                                  name.substr(name.find(".json") + 5);
                         });

}  // namespace
}  // namespace swell
