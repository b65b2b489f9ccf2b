/*
 * Builds the constraint that holds two bodies rigidly together, handing Bullet both joint frames
 * unchanged because a fixed joint has no axis to realign.
 */
#include "engine/physics/fixed_joint.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <btBulletDynamicsCommon.h>

namespace swell {

std::unique_ptr<btTypedConstraint> FixedJoint::build(btRigidBody& a, btRigidBody& b,
                                                     const btTransform& frameA,
                                                     const btTransform& frameB) const {
  return std::make_unique<btFixedConstraint>(a, b, frameA, frameB);
}

}  // namespace swell
