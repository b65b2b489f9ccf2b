// A 2D circle collider; under a non-uniform scale it stays a circle, sized by the larger axis.
#pragma once

#include "engine/physics/collider_2d.h"
#include "engine/physics/round_shape.h"

namespace swell {

class CircleCollider2D : public RoundShape<Collider2D, ShapeSize2D::Circle> {};

}  // namespace swell
