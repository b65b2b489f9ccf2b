#include "engine/render/particle_system.h"

#include "engine/frame/engine.h"

namespace swell {

void ParticleSystem::play() {
  playing_ = true;
  ++playCount_;
  startedAt_ = object().engine().time().time;
}

void ParticleSystem::stop() {
  playing_ = false;
}

void ParticleSystem::onEnable() {
  if (playOnAwake) play();
}

void ParticleSystem::onUpdate() {
  if (playing_ && engine().time().time - startedAt_ >= double(duration)) playing_ = false;
}

void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
  t.field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("duration", &ParticleSystem::duration)
      .field("sprites", &ParticleSystem::sprites)
      .state("isPlaying", &ParticleSystem::playing_)
      .state("playCount", &ParticleSystem::playCount_);
}

}  // namespace swell
