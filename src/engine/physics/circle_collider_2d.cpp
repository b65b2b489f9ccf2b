/*
 * Keeps a circle's radius finite and not negative, and gives the 2D world its scaled size.
 */
#include "engine/physics/circle_collider_2d.h"

#include <algorithm>

#include "engine/physics/checked_field.h"

namespace swell {

void CircleCollider2D::reflect(TypeBuilder<CircleCollider2D>& t) {
  checkedProperty(t, "radius", &CircleCollider2D::radius, &CircleCollider2D::setRadius,
                  nonNegative);
}

void CircleCollider2D::setRadius(float radius) {
  if (assignAtLeast(radius_, radius, 0.0f)) sizeChanged();
}

ShapeSize2D CircleCollider2D::sizeFor(Vec2 scale) const {
  ShapeSize2D s;
  s.kind = ShapeSize2D::Circle;
  // Radius 0.5 under a scale of (2, 3) gives 1.5.
  s.radius = radius_ * std::max(scale.x, scale.y);
  return s;
}

}  // namespace swell
