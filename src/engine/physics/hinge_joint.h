// A hinge: the bodies turn about one axis only, optionally within angle limits (a door, a knee).
#pragma once

#include "engine/physics/joint.h"

namespace swell {

class HingeJoint : public Joint {
 public:
  bool useLimits() const { return useLimits_; }
  void setUseLimits(bool use);
  /// Limits of the turn about the axis, in degrees from the authored pose.
  float minAngle() const { return minAngle_; }
  void setMinAngle(float degrees);
  float maxAngle() const { return maxAngle_; }
  void setMaxAngle(float degrees);

  static void reflect(TypeBuilder<HingeJoint>& t);

 protected:
  std::unique_ptr<btTypedConstraint> build(btRigidBody& a, btRigidBody& b,
                                           const btTransform& frameA,
                                           const btTransform& frameB) const override;

 private:
  bool useLimits_ = false;
  float minAngle_ = 0.0f;
  float maxAngle_ = 0.0f;
};

}  // namespace swell
