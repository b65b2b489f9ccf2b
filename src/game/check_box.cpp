/*
 * Fills the zone from one of two physics hooks, chosen by the two switches; with both on or both
 * off, neither hook fills it.
 */
#include "game/check_box.h"

#include "engine/physics/collider.h"
#include "engine/physics/collision.h"

namespace swell {

void CheckBox::onTriggerEnter(Collider& other) {
  if (usingTrigger && !usingCollision && other.object().compareTag(objectWithTag)) isTrigger = true;
}

void CheckBox::onContactBegin(const Collision& collision) {
  if (!usingCollision || usingTrigger) return;
  if (collision.object && collision.object->compareTag(objectWithTag)) isTrigger = true;
}

}  // namespace swell
