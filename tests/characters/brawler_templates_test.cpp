// The shipped brawler templates in their fighting stance: each fist pulls back inside its own
// body and swings out past the point where the brawlers stop face to face, so every punch is a new
// overlap; and the player's fists stay inside its own detection zone, whose every leaver would
// clear the brawler's hold on the fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "characters/enemies.h"
#include "characters/enemy_detect.h"
#include "characters/fist.h"
#include "characters/hyper_casual_controller.h"
#include "characters/player_detect.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "props/moving_object.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

// Half the edge of a fist's hit box.
constexpr float kFistHalf = 0.09f;

TEST(ShippedBrawlers, FistsPunchInAndOutOfReachAndStayInTheirOwnZone) {
  TestEngine e(test::TestEngineOptions{.assets = test::gameAssets()});
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*e,
                                  std::string(R"({"objects": [)") + test::kSoundManagerObject + R"(,
    {"name": "Floor", "position": [0, -0.1, 0], "scale": [40, 0.2, 40],
     "components": [{"type": "BoxCollider"}]},
    {"template": "prefabs/brawler.json", "name": "Brawler", "position": [-5, 0, 0]},
    {"template": "prefabs/enemy_brawler.json", "name": "Enemy", "position": [5, 0, 0]}]})",
                                  error))
      << error;
  SceneObject& enemy = *e->scene().findByPath("Enemy");
  auto enemyZones = enemy.getComponentsInChildren<PlayerDetect>();
  ASSERT_EQ(enemyZones.size(), 1u);
  const BoxCollider& stopZone = *enemyZones[0]->getComponent<BoxCollider>();
  // The player's brawler stops with its front where the enemy's zone ends: that far ahead of
  // the enemy, and as far ahead of itself when it has grown to touch the enemy.
  float stop = stopZone.center().z + stopZone.size().z * 0.5f;

  for (const char* name : {"Brawler", "Enemy"}) {
    SCOPED_TRACE(name);
    SceneObject& figure = *e->scene().findByPath(name);
    // Only the test sets the stance.
    if (auto* h = figure.getComponent<HyperCasualController>()) h->setEnabled(false);
    if (auto* m = figure.getComponent<MovingObject>()) m->setEnabled(false);
    if (auto* en = figure.getComponent<Enemies>()) en->setEnabled(false);
    figure.getComponent<Animator>()->SetBool("Fighting", true);
  }
  e.frames(10);  // into the fighting state

  for (const char* name : {"Brawler", "Enemy"}) {
    SCOPED_TRACE(name);
    SceneObject& figure = *e->scene().findByPath(name);
    std::vector<Fist*> fists = figure.getComponentsInChildren<Fist>();
    ASSERT_EQ(fists.size(), 2u);
    float radius = figure.getComponent<CapsuleCollider>()->radius();
    const BoxCollider* zone = nullptr;
    if (auto zones = figure.getComponentsInChildren<EnemyDetect>(); !zones.empty()) {
      zone = zones[0]->getComponent<BoxCollider>();
      ASSERT_TRUE(zone && zone->isTrigger());
    }
    // The front face of each fist's hit box, nearest and farthest over the rounds.
    std::vector<float> nearest(fists.size(), 1e9f), farthest(fists.size(), -1e9f);
    for (int i = 0; i < 120; ++i) {  // two seconds, two and a half rounds of punches
      e.frames(1);
      for (size_t f = 0; f < fists.size(); ++f) {
        Vec3 p = figure.inverseTransformPoint(fists[f]->object().position());
        nearest[f] = std::min(nearest[f], p.z + kFistHalf);
        farthest[f] = std::max(farthest[f], p.z + kFistHalf);
        if (!zone) continue;
        Vec3 lo = zone->center() - zone->size() * 0.5f, hi = zone->center() + zone->size() * 0.5f;
        for (int k = 0; k < 3; ++k) {
          EXPECT_GT(p[k] - kFistHalf, lo[k]) << fists[f]->object().path() << " frame " << i;
          EXPECT_LT(p[k] + kFistHalf, hi[k]) << fists[f]->object().path() << " frame " << i;
        }
      }
    }
    for (size_t f = 0; f < fists.size(); ++f) {
      SCOPED_TRACE(fists[f]->object().path());
      EXPECT_LT(nearest[f], radius);         // back out of an opponent that touches its body
      EXPECT_GT(farthest[f], stop + 0.05f);  // and some way into one that stopped at the zone
    }
  }
}

}  // namespace
}  // namespace swell
