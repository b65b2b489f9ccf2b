// Placeholder until the physics world exists.
#include "engine/systems.h"

namespace swell {
void installPhysics(Engine&) {}
void registerPhysicsTypes(TypeRegistry&) {}
}  // namespace swell
