// A sphere collider. Under a non-uniform scale it stays a sphere, sized by the largest axis.
#pragma once

#include "engine/physics/collider.h"

namespace swell {

class SphereCollider : public Collider {
 public:
  /// Radius in local space (m); default 0.5.
  float radius() const { return radius_; }
  void setRadius(float radius);

  ShapeSize sizeFor(Vec3 scale) const override;

  static void reflect(TypeBuilder<SphereCollider>& t);

 private:
  float radius_ = 0.5f;
};

}  // namespace swell
