/*
 * Turns the wheel's contact and trigger reports into the CanMove flag of its parent, once start-up
 * has switched off collisions with the listed colliders.
 */
#include "props/wheel_collision.h"

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "props/moving_object.h"

namespace swell {

void WheelCollision::onStart() {
  Collider* own = getComponent<Collider>();
  Physics& physics = Physics::of(engine());
  // With an empty list own is never dereferenced, so a wheel without a Collider is fine then.
  for (auto& c : ignoreList) physics.ignoreCollision(*c, *own);
}

void WheelCollision::onContactStay(const Collision&) {
  parent->CanMove(true);
}

// Clears the flag even if the wheel still touches something else; the next stay report sets it
// again.
void WheelCollision::onContactEnd(const Collision&) {
  parent->CanMove(false);
}

void WheelCollision::onTriggerStay(Collider&) {
  parent->CanMove(true);
}

void WheelCollision::onTriggerExit(Collider&) {
  parent->CanMove(false);
}

void WheelCollision::reflect(TypeBuilder<WheelCollision>& t) {
  t.field("ignoreList", &WheelCollision::ignoreList)
      .required()
      .field("parent", &WheelCollision::parent)
      .required()
      // The wheel's own shape is what the listed ones are kept from.
      .needsWhen<Collider>("ignoreList");
}

}  // namespace swell
