/*
 * Keeps a capsule's radius, length and axis usable, and works out from them the world-space radius
 * and the half length of the straight part.
 */
#include "engine/physics/capsule_collider.h"

#include <algorithm>

#include "engine/physics/checked_field.h"

namespace swell {

void CapsuleCollider::reflect(TypeBuilder<CapsuleCollider>& t) {
  t.property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius, nonNegative);
  t.property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight, nonNegative);
  t.property("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection,
             [](int d) { return d >= 0 && d <= 2 ? nullptr : "expected 0 (x), 1 (y) or 2 (z)"; });
}

void CapsuleCollider::setRadius(float radius) {
  if (assignAtLeast(radius_, radius, 0.0f)) sizeChanged();
}

void CapsuleCollider::setHeight(float height) {
  if (assignAtLeast(height_, height, 0.0f)) sizeChanged();
}

void CapsuleCollider::setDirection(int direction) {
  // sizeFor indexes the scale with this value, so it must stay within 0 to 2.
  direction_ = std::clamp(direction, 0, 2);
  sizeChanged();
}

ShapeSize CapsuleCollider::sizeFor(Vec3 scale) const {
  ShapeSize s;
  s.kind = ShapeSize::Capsule;
  s.axis = direction_;
  // The modulo picks the two other axes: for direction 2 they are 0 and 1.
  float across = std::max(scale[(direction_ + 1) % 3], scale[(direction_ + 2) % 3]);
  s.radius = radius_ * across;
  // Each half of the height includes one cap, so the radius comes off: height 2 and radius 0.5 at
  // scale 1 leave 0.5.
  s.halfHeight = std::max(height_ * scale[direction_] * 0.5f - s.radius, 0.0f);
  return s;
}

}  // namespace swell
