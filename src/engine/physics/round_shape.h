// A round shape of `radius` around its collider's centre, for a collider of either world: a
// sphere in 3D (SphereCollider), a circle on the x-y plane (CircleCollider2D). Under a
// non-uniform scale it stays round, sized by the largest axis of its object's scale.
#pragma once

#include <algorithm>

#include "engine/physics/checked_field.h"
#include "engine/reflection/registry.h"

namespace swell {

/// `Base` is Collider or Collider2D; `kKind` the round kind of its shape sizes.
template <class Base, typename Base::Size::Kind kKind>
class RoundShape : public Base {
 public:
  using Vector = typename Base::Vector;
  using Size = typename Base::Size;

  /// Radius in local space (m); default 0.5.
  float radius() const { return radius_; }
  void setRadius(float radius) {
    if (assignAtLeast(radius_, radius, 0.0f)) this->sizeChanged();
  }

  Size sizeFor(Vector scale) const override {
    float largest = scale[0];
    for (int i = 1; i < Vector::length(); ++i) largest = std::max(largest, scale[i]);
    Size s;
    s.kind = kKind;
    s.radius = radius_ * largest;
    return s;
  }

  /// Its level-data field, checked.
  template <class T>
  static void reflect(TypeBuilder<T>& t) {
    t.property("radius", &T::radius, &T::setRadius, nonNegative);
  }

 private:
  float radius_ = 0.5f;
};

}  // namespace swell
