// A 2D box collider: a rectangle of `size` around `offset`.
#pragma once

#include "engine/physics/collider_2d.h"

namespace swell {

class BoxCollider2D : public Collider2D {
 public:
  /// Width and height in local space (m); default 1 × 1.
  Vec2 size() const { return size_; }
  void setSize(Vec2 size);

  ShapeSize2D sizeFor(Vec2 scale) const override;

  static void reflect(TypeBuilder<BoxCollider2D>& t);

 private:
  Vec2 size_{1.0f};
};

}  // namespace swell
