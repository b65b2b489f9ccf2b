/*
 * Checks a cone twist's settings and builds the Bullet constraint from them. The spans are kept in
 * degrees and turned into radians only in build, while the swing axis is not read there but handed
 * out through secondaryAxis. A setter that stores a value ends in settingsChanged.
 */
#include "engine/physics/cone_twist_joint.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/checked_field.h"

namespace swell {

void ConeTwistJoint::reflect(TypeBuilder<ConeTwistJoint>& t) {
  t.property("swingAxis", &ConeTwistJoint::swingAxis, &ConeTwistJoint::setSwingAxis);
  t.property("swingSpan1", &ConeTwistJoint::swingSpan1, &ConeTwistJoint::setSwingSpan1,
             nonNegative);
  t.property("swingSpan2", &ConeTwistJoint::swingSpan2, &ConeTwistJoint::setSwingSpan2,
             nonNegative);
  t.property("twistSpan", &ConeTwistJoint::twistSpan, &ConeTwistJoint::setTwistSpan, nonNegative);
}

void ConeTwistJoint::setSwingAxis(Vec3 axis) {
  // Only finiteness is checked: the axis is stored as given, without being normalized or made
  // perpendicular.
  if (assignFinite(swingAxis_, axis)) settingsChanged();
}

void ConeTwistJoint::setSwingSpan1(float degrees) {
  // The level-data check refuses negatives but sets no upper limit, so that is applied here: 200
  // is stored as 180, and a NaN leaves the old span.
  if (assignWithin(swingSpan1_, degrees, 0.0f, 180.0f)) settingsChanged();
}

void ConeTwistJoint::setSwingSpan2(float degrees) {
  if (assignWithin(swingSpan2_, degrees, 0.0f, 180.0f)) settingsChanged();
}

void ConeTwistJoint::setTwistSpan(float degrees) {
  if (assignWithin(twistSpan_, degrees, 0.0f, 180.0f)) settingsChanged();
}

std::unique_ptr<btTypedConstraint> ConeTwistJoint::build(btRigidBody& a, btRigidBody& b,
                                                         const btTransform& frameA,
                                                         const btTransform& frameB) const {
  // Bullet's cone twist twists about its frame's x axis and swings span 1 towards y, span 2
  // towards z: the same frame as ours.
  auto cone = std::make_unique<btConeTwistConstraint>(a, b, frameA, frameB);
  // The order is swing 1, swing 2, twist. The default 45, 45 and 20 degrees become about 0.785,
  // 0.785 and 0.349 radians.
  cone->setLimit(btRadians(swingSpan1_), btRadians(swingSpan2_), btRadians(twistSpan_));
  // The caller owns the constraint, which keeps references to both bodies, so it must be gone
  // before either of them.
  return cone;
}

}  // namespace swell
