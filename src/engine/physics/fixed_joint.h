// A fixed joint: the two bodies keep the relative pose they had when it came into the world.
#pragma once

#include "engine/physics/joint.h"

namespace swell {

class FixedJoint : public Joint {
 protected:
  std::unique_ptr<btTypedConstraint> build(btRigidBody& a, btRigidBody& b,
                                           const btTransform& frameA,
                                           const btTransform& frameB) const override;
};

}  // namespace swell
