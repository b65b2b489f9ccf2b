/*
 * Gives an engine its mixer and makes AudioSource available by name to the registry.
 */
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/frame/systems.h"

namespace swell {

void installAudio(Engine& engine) {
  AudioMixer::of(engine);
}

void registerAudioComponents(TypeRegistry& registry) {
  registry.add<AudioSource>("AudioSource");
}

}  // namespace swell
