#include "props/sound_on_impact.h"

#include "audio/sound_manager.h"
#include "engine/physics/rigidbody.h"

namespace swell {

void SoundOnImpact::onCreate() {
  rb = getComponent<Rigidbody>();
}

void SoundOnImpact::onContactBegin(const Collision&) {
  if (glm::length(rb->velocity()) > force)
    SoundManager::Instance()->PlaySound(SFX, false, true, volume);
}

void SoundOnImpact::reflect(TypeBuilder<SoundOnImpact>& t) {
  t.field("SFX", &SoundOnImpact::SFX)
      .field("volume", &SoundOnImpact::volume)
      .field("force", &SoundOnImpact::force)
      .state("rb", &SoundOnImpact::rb)
      .needs<Rigidbody>();
}

}  // namespace swell
