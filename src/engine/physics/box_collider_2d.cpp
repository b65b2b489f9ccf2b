/*
 * Checks and stores a rectangle's edge lengths, and scales them into half extents for the 2D
 * world.
 */
#include "engine/physics/box_collider_2d.h"

#include "engine/physics/checked_field.h"

namespace swell {

void BoxCollider2D::reflect(TypeBuilder<BoxCollider2D>& t) {
  checkedProperty(t, "size", &BoxCollider2D::size, &BoxCollider2D::setSize, nonNegativeVec<Vec2>);
}

void BoxCollider2D::setSize(Vec2 size) {
  // A negative edge loses its sign, so -2 is stored as 2, while a NaN changes nothing.
  if (assignFinite(size_, glm::abs(size))) sizeChanged();
}

ShapeSize2D BoxCollider2D::sizeFor(Vec2 scale) const {
  ShapeSize2D s;
  s.kind = ShapeSize2D::Box;
  s.halfExtents = size_ * scale * 0.5f;
  return s;
}

}  // namespace swell
