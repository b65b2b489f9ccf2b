/*
 * Keeps the brawler's enemyDetect flag, which its onUpdate reads: while the flag is false the
 * brawler is put back to running each frame.
 */
#include "characters/enemy_detect.h"

#include "characters/hyper_casual_controller.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"

namespace swell {

void EnemyDetect::onStart() {
  parent = object().getComponentInParent<HyperCasualController>();
}

void EnemyDetect::onTriggerStay(Collider& other) {
  HyperCasualController* p = parent.get();
  // Repeats on each stay call, so a flag cleared by another collider's exit returns while the
  // enemy remains inside.
  if (p && other.object().compareTag("Enemy")) p->EnemyDetect(true);
}

void EnemyDetect::onTriggerExit(Collider& other) {
  HyperCasualController* p = parent.get();
  if (p && !other.object().compareTag("Enemey")) p->EnemyDetect(false);
}

void EnemyDetect::reflect(TypeBuilder<EnemyDetect>& t) {
  t.state("parent", &EnemyDetect::parent);
}

}  // namespace swell
