// A sphere collider. Under a non-uniform scale it stays a sphere, sized by the largest axis.
#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/round_shape.h"

namespace swell {

class SphereCollider : public RoundShape<Collider, ShapeSize::Sphere> {};

}  // namespace swell
