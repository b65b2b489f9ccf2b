/*
 * Measures the body's own speed at each contact begin, stores it in lastImpactSpeed whether or not
 * it sounds, and plays SFX when it is above force.
 */
#include "props/sound_on_impact.h"

#include "audio/sound_manager.h"
#include "engine/physics/rigidbody.h"

namespace swell {

void SoundOnImpact::onCreate() {
  rb = getComponent<Rigidbody>();
}

void SoundOnImpact::onContactBegin(const Collision&) {
  lastImpactSpeed = glm::length(speedBeforeContact ? rb->preStepVelocity() : rb->velocity());
  // The comparison is strict: with force 3, a body moving at (0, -3, 0) stays silent.
  if (lastImpactSpeed > force) SoundManager::Instance()->PlaySound(SFX, false, true, volume);
}

void SoundOnImpact::reflect(TypeBuilder<SoundOnImpact>& t) {
  t.field("SFX", &SoundOnImpact::SFX)
      .field("volume", &SoundOnImpact::volume)
      .field("force", &SoundOnImpact::force)
      .field("speedBeforeContact", &SoundOnImpact::speedBeforeContact)
      .state("rb", &SoundOnImpact::rb)
      .state("lastImpactSpeed", &SoundOnImpact::lastImpactSpeed)
      .needs<Rigidbody>();
}

}  // namespace swell
