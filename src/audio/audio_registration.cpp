#include "audio/audio_registration.h"

#include "audio/sound_manager.h"
#include "audio/sound_toggle.h"
#include "engine/reflection/registry.h"

namespace swell {

void registerSoundComponents(TypeRegistry& registry) {
  // Sound records need no entry: their codec comes from Sound::reflect.
  registry.add<SoundManager>("SoundManager");
  registry.add<SoundToggle>("SoundToggle");
}

}  // namespace swell
