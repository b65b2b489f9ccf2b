// A box of `size` around its collider's centre, in its object's local space, for a collider of
// either world: BoxCollider (3D) and BoxCollider2D (on the x-y plane) are this one shape.
#pragma once

#include "engine/physics/checked_field.h"
#include "engine/reflection/registry.h"

namespace swell {

/// `Base` is Collider or Collider2D.
template <class Base>
class BoxShape : public Base {
 public:
  using Vector = typename Base::Vector;
  using Size = typename Base::Size;

  /// Edge lengths in local space (m); default 1 on every axis.
  Vector size() const { return size_; }
  void setSize(Vector size) {
    if (assignFinite(size_, glm::abs(size))) this->sizeChanged();
  }

  Size sizeFor(Vector scale) const override {
    Size s;
    s.kind = Size::Box;
    s.halfExtents = size_ * scale * 0.5f;
    return s;
  }

  /// Its level-data field, checked.
  template <class T>
  static void reflect(TypeBuilder<T>& t) {
    t.property("size", &T::size, &T::setSize, nonNegativeVec<Vector>);
  }

 private:
  Vector size_{1.0f};
};

}  // namespace swell
