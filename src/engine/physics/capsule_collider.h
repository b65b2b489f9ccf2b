// A capsule collider: a cylinder with half-sphere caps along one local axis. The radius scales
// with the larger of the two other axes, the height with its own; a capsule shorter than its
// diameter is a sphere.
#pragma once

#include "engine/physics/collider.h"

namespace swell {

class CapsuleCollider : public Collider {
 public:
  /// Radius in local space (m); default 0.5.
  float radius() const { return radius_; }
  void setRadius(float radius);
  /// Full length, caps included, in local space (m); default 2.
  float height() const { return height_; }
  void setHeight(float height);
  /// Axis of the capsule: 0 x, 1 y (default), 2 z.
  int direction() const { return direction_; }
  void setDirection(int direction);

  ShapeSize sizeFor(Vec3 scale) const override;

  static void reflect(TypeBuilder<CapsuleCollider>& t);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace swell
