/*
 * Takes a box's size from level data or code and turns it into scaled half extents for the 3D
 * world.
 */
#include "engine/physics/box_collider.h"

#include "engine/physics/checked_field.h"

namespace swell {

void BoxCollider::reflect(TypeBuilder<BoxCollider>& t) {
  checkedProperty(t, "size", &BoxCollider::size, &BoxCollider::setSize, nonNegativeVec<Vec3>);
}

void BoxCollider::setSize(Vec3 size) {
  if (assignFinite(size_, glm::abs(size))) sizeChanged();
}

ShapeSize BoxCollider::sizeFor(Vec3 scale) const {
  ShapeSize s;
  s.kind = ShapeSize::Box;
  // A size of 2 under a scale of 3 gives a half extent of 3.
  s.halfExtents = size_ * scale * 0.5f;
  return s;
}

}  // namespace swell
