// A cone twist: the connected side's axis may swing inside a cone and twist about itself within
// limits; the joint of a shoulder or a hip in a jointed figure.
#pragma once

#include "engine/physics/joint.h"

namespace swell {

class ConeTwistJoint : public Joint {
 public:
  /// Second axis of the joint frame, in local space (made perpendicular to the main axis).
  Vec3 swingAxis() const { return swingAxis_; }
  void setSwingAxis(Vec3 axis);
  /// How far the twist axis may swing towards the swing axis, in degrees.
  float swingSpan1() const { return swingSpan1_; }
  void setSwingSpan1(float degrees);
  /// How far it may swing towards the third axis (main × swing), in degrees.
  float swingSpan2() const { return swingSpan2_; }
  void setSwingSpan2(float degrees);
  /// How far the bodies may twist about the main axis, in degrees.
  float twistSpan() const { return twistSpan_; }
  void setTwistSpan(float degrees);

  static void reflect(TypeBuilder<ConeTwistJoint>& t);

 protected:
  std::unique_ptr<btTypedConstraint> build(btRigidBody& a, btRigidBody& b,
                                           const btTransform& frameA,
                                           const btTransform& frameB) const override;
  Vec3 secondaryAxis() const override { return swingAxis_; }

 private:
  Vec3 swingAxis_{0.0f, 1.0f, 0.0f};
  float swingSpan1_ = 45.0f;
  float swingSpan2_ = 45.0f;
  float twistSpan_ = 20.0f;
};

}  // namespace swell
