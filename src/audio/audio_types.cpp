#include "audio/audio_types.h"

#include "audio/sound_manager.h"
#include "engine/registry.h"

namespace swell {

void registerSoundTypes(TypeRegistry& registry) {
  // Sound records need no entry: their codec comes from Sound::reflect.
  registry.add<SoundManager>("SoundManager");
}

}  // namespace swell
