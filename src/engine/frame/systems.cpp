/*
 * Sets up an engine by installing physics, then audio, then animation.
 */
#include "engine/frame/systems.h"

namespace swell {

void installDefaultSystems(Engine& engine) {
  installPhysics(engine);
  installAudio(engine);
  installAnimation(engine);
}

}  // namespace swell
