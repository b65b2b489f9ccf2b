/*
 * Tells the enemy brawler through PlayerEnter whether a resizable object is in its zone, renewing
 * the answer on each stay call.
 */
#include "characters/player_detect.h"

#include "characters/enemies.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"

namespace swell {

void PlayerDetect::onStart() {
  parent = object().getComponentInParent<Enemies>();
}

void PlayerDetect::onTriggerStay(Collider& other) {
  Enemies* p = parent.get();
  if (p && other.object().compareTag("ResizableObject")) p->PlayerEnter(true);
}

void PlayerDetect::onTriggerExit(Collider& other) {
  Enemies* p = parent.get();
  // Filters by the same tag as the stay handler, so other colliders leaving change nothing.
  if (p && other.object().compareTag("ResizableObject")) p->PlayerEnter(false);
}

void PlayerDetect::reflect(TypeBuilder<PlayerDetect>& t) {
  t.state("parent", &PlayerDetect::parent);
}

}  // namespace swell
