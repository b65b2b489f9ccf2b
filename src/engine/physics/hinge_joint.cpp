/*
 * Turns the hinge's settings into a Bullet hinge constraint. The limits are read only in build(),
 * so a setter that changes one calls settingsChanged() to have the joint built again.
 */
#include "engine/physics/hinge_joint.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/checked_field.h"

namespace swell {

void HingeJoint::reflect(TypeBuilder<HingeJoint>& t) {
  t.property("useLimits", &HingeJoint::useLimits, &HingeJoint::setUseLimits);
  t.property("minAngle", &HingeJoint::minAngle, &HingeJoint::setMinAngle);
  t.property("maxAngle", &HingeJoint::maxAngle, &HingeJoint::setMaxAngle);
}

void HingeJoint::setUseLimits(bool use) {
  useLimits_ = use;
  settingsChanged();
}

void HingeJoint::setMinAngle(float degrees) {
  if (assignFinite(minAngle_, degrees)) settingsChanged();
}

void HingeJoint::setMaxAngle(float degrees) {
  if (assignFinite(maxAngle_, degrees)) settingsChanged();
}

std::unique_ptr<btTypedConstraint> HingeJoint::build(btRigidBody& a, btRigidBody& b,
                                                     const btTransform& frameA,
                                                     const btTransform& frameB) const {
  // Bullet hinges turn about their frame's z axis; ours is the frame's x axis. A quarter turn
  // about y takes z to x.
  btTransform zToX(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
  auto hinge = std::make_unique<btHingeConstraint>(a, b, frameA * zToX, frameB * zToX);
  if (useLimits_) {
    // Each setter takes its angle alone, so the two may be in either order: a minimum of 30 and a
    // maximum of -10 give the range -10 to 30. Bullet takes a lower limit above the upper one as
    // no limit.
    float lo = std::min(minAngle_, maxAngle_), hi = std::max(minAngle_, maxAngle_);
    hinge->setLimit(btRadians(lo), btRadians(hi));
  }
  return hinge;
}

}  // namespace swell
