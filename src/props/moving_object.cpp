#include "props/moving_object.h"

#include <algorithm>

#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"

namespace swell {

void MovingObject::onStart() {
  rb = getComponent<Rigidbody>();
  oldZScale = object().localScale().z;
  grownZScale = oldZScale;
  sinceGrowth = waitWhileGrowing;
}

void MovingObject::onPhysicsStep() {
  Vec3 scale = object().localScale();
  // Nothing gives the old drag back: a mover that shrinks again keeps its large-size handling.
  if (changeDragOnSize && glm::length(scale) >= glm::length(changedOnSize)) {
    rb->setDrag(dragToChange);
    rb->setAngularDrag(angularDragToChange);
  }
  // The whole z scale is the gain, not the growth since the last step: a longer press gains per
  // physics step that saw growth, and that is what the levels are tuned to.
  if (changeSpeedOnSize && speed < speedLimit && scale.z > oldZScale) {
    oldZScale = scale.z;
    speed += scale.z;
  }
  if (scale.z > grownZScale) {
    grownZScale = scale.z;
    sinceGrowth = 0.0f;
  } else {
    sinceGrowth += fixedDeltaTime();
  }
  // Only on the ground: a mover grown in the air falls as it would.
  waiting = canMove && waitWhileGrowing > 0.0f && sinceGrowth < waitWhileGrowing;
  if (waiting) {
    // Held along the ground only, so it still settles onto what it stands on as it grows.
    Vec3 v = rb->velocity();
    rb->setVelocity(Vec3(0.0f, std::min(v.y, 0.0f), 0.0f));
  } else if (canMove) {
    rb->addForce(object().forward() * speed, ForceMode::Acceleration);
  } else if (stopImmediately) {
    rb->setVelocity(Vec3(0.0f));
  }
}

void MovingObject::reflect(TypeBuilder<MovingObject>& t) {
  t.field("speed", &MovingObject::speed)
      .field("stopImmediately", &MovingObject::stopImmediately)
      .field("canMove", &MovingObject::canMove)
      .field("changeSpeedOnSize", &MovingObject::changeSpeedOnSize)
      .field("speedLimit", &MovingObject::speedLimit)
      .field("changeDragOnSize", &MovingObject::changeDragOnSize)
      .field("dragToChange", &MovingObject::dragToChange)
      .field("angularDragToChange", &MovingObject::angularDragToChange)
      .field("changedOnSize", &MovingObject::changedOnSize)
      .field("waitWhileGrowing", &MovingObject::waitWhileGrowing)
      .state("rb", &MovingObject::rb)
      .state("oldZScale", &MovingObject::oldZScale)
      .state("grownZScale", &MovingObject::grownZScale)
      .state("sinceGrowth", &MovingObject::sinceGrowth)
      .state("waiting", &MovingObject::waiting)
      .needs<Rigidbody>();
}

}  // namespace swell
