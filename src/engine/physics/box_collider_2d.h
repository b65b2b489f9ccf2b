// A 2D box collider: a rectangle of `size` around `offset`.
#pragma once

#include "engine/physics/box_shape.h"
#include "engine/physics/collider_2d.h"

namespace swell {

class BoxCollider2D : public BoxShape<Collider2D> {};

}  // namespace swell
