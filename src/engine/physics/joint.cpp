/*
 * Holds the settings that joints share and has the world drop the built constraint when one
 * changes. A new body, anchor or axis also clears framesTaken_, so that the frames are taken
 * afresh.
 */
#include "engine/physics/joint.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/checked_field.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace swell {

Joint::Joint() = default;
Joint::~Joint() = default;

void Joint::reflect(TypeBuilder<Joint>& t) {
  t.field("connectedBody", &Joint::connectedBody_);
  t.property("anchor", &Joint::anchor, &Joint::setAnchor);
  t.property("axis", &Joint::axis, &Joint::setAxis);
  t.property("enableCollision", &Joint::enableCollision, &Joint::setEnableCollision);
}

void Joint::settingsChanged() {
  if (!world_) return;
  world_->dropJoint(*this);
  structureChanged();
}

void Joint::setConnectedBody(Rigidbody* body) {
  connectedBody_ = body;
  // The connected side's frame is in the old body's object space, or the world's, and means
  // nothing against another body.
  framesTaken_ = false;
  settingsChanged();
}

void Joint::setAnchor(Vec3 anchor) {
  if (!assignFinite(anchor_, anchor)) return;
  framesTaken_ = false;
  settingsChanged();
}

void Joint::setAxis(Vec3 axis) {
  if (!assignFinite(axis_, axis)) return;
  framesTaken_ = false;
  settingsChanged();
}

void Joint::setEnableCollision(bool enable) {
  // framesTaken_ stays as it is: the rebuilt joint keeps the pose already recorded.
  if (enableCollision_ == enable) return;
  enableCollision_ = enable;
  settingsChanged();
}

}  // namespace swell
