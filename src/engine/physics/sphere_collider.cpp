/*
 * Exposes a sphere's radius as a checked property and scales it into the size PhysicsWorld::fit
 * gives the shape.
 */
#include "engine/physics/sphere_collider.h"

#include <algorithm>

#include "engine/physics/checked_field.h"

namespace swell {

void SphereCollider::reflect(TypeBuilder<SphereCollider>& t) {
  checkedProperty(t, "radius", &SphereCollider::radius, &SphereCollider::setRadius, nonNegative);
}

void SphereCollider::setRadius(float radius) {
  if (assignAtLeast(radius_, radius, 0.0f)) sizeChanged();
}

ShapeSize SphereCollider::sizeFor(Vec3 scale) const {
  ShapeSize s;
  s.kind = ShapeSize::Sphere;
  // fit() passes absolute scales, so a mirrored axis counts: radius 0.5 under (1, -3, 2) gives
  // 1.5.
  s.radius = radius_ * std::max({scale.x, scale.y, scale.z});
  return s;
}

}  // namespace swell
