/*
 * Installs physics, then audio, into the engine it is given.
 */
#include "engine/systems.h"

namespace swell {

void installDefaultSystems(Engine& engine) {
  installPhysics(engine);
  installAudio(engine);
}

}  // namespace swell
