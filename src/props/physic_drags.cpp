/*
 * Tests the length of each new contact's relative velocity against forceToChange and, when it is
 * enough, writes the enabled replacement values to the body looked up at start.
 */
#include "props/physic_drags.h"

#include "engine/objects/scene_object.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"

namespace swell {

void PhysicDrags::onStart() {
  rb = object().getComponent<Rigidbody>();
}

void PhysicDrags::onContactBegin(const Collision& collision) {
  Rigidbody* body = rb.get();
  // A hit exactly at the threshold counts: with forceToChange 5, a relative velocity of (3, 4, 0)
  // has length 5 and goes on.
  if (!body || glm::length(collision.relativeVelocity) < forceToChange) return;
  // The values are set, not added, so a second hard hit writes the same ones again.
  if (changeMass) body->setMass(changeMassTo);
  if (changeDrag) body->setDrag(changeDragTo);
  if (changeAngularDrag) body->setAngularDrag(changeAngularDragTo);
}

void PhysicDrags::reflect(TypeBuilder<PhysicDrags>& t) {
  t.field("forceToChange", &PhysicDrags::forceToChange)
      .field("changeMass", &PhysicDrags::changeMass)
      .field("changeMassTo", &PhysicDrags::changeMassTo)
      .field("changeDrag", &PhysicDrags::changeDrag)
      .field("changeDragTo", &PhysicDrags::changeDragTo)
      .field("changeAngularDrag", &PhysicDrags::changeAngularDrag)
      .field("changeAngularDragTo", &PhysicDrags::changeAngularDragTo)
      .state("rb", &PhysicDrags::rb)
      .needs<Rigidbody>();
}

}  // namespace swell
