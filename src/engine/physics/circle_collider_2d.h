// A 2D circle collider; under a non-uniform scale it stays a circle, sized by the larger axis.
#pragma once

#include "engine/physics/collider_2d.h"

namespace swell {

class CircleCollider2D : public Collider2D {
 public:
  /// Radius in local space (m); default 0.5.
  float radius() const { return radius_; }
  void setRadius(float radius);

  ShapeSize2D sizeFor(Vec2 scale) const override;

  static void reflect(TypeBuilder<CircleCollider2D>& t);

 private:
  float radius_ = 0.5f;
};

}  // namespace swell
