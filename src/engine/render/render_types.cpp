/*
 * Adds the camera and the particle effect to a type registry by name.
 */
#include "engine/registry.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/systems.h"

namespace swell {

void registerRenderTypes(TypeRegistry& registry) {
  registry.add<Camera>("Camera");
  registry.add<ParticleSystem>("ParticleSystem");
}

}  // namespace swell
