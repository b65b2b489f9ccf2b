// A box collider: a box of `size` around `center`, in the object's local space.
#pragma once

#include "engine/physics/collider.h"

namespace swell {

class BoxCollider : public Collider {
 public:
  /// Edge lengths in local space (m); default 1 × 1 × 1.
  Vec3 size() const { return size_; }
  void setSize(Vec3 size);

  ShapeSize sizeFor(Vec3 scale) const override;

  static void reflect(TypeBuilder<BoxCollider>& t);

 private:
  Vec3 size_{1.0f};
};

}  // namespace swell
