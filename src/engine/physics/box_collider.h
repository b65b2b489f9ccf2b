// A box collider: a box of `size` around `center`, in the object's local space.
#pragma once

#include "engine/physics/box_shape.h"
#include "engine/physics/collider.h"

namespace swell {

class BoxCollider : public BoxShape<Collider> {};

}  // namespace swell
