/*
 * Keeps the playing state of an effect and the game time it began. play() stamps the time, and
 * onUpdate compares it with the clock to end a burst; sparks skip that test.
 */
#include "engine/render/particle_system.h"

#include "engine/frame/engine.h"

namespace swell {

// Calling this during a burst restarts its clock and counts as another play.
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
  if (shape == Shape::Sparks) return;  // a spray lasts until it is stopped
  // A duration of zero or less ends the burst at the first update.
  if (playing_ && engine().time().time - startedAt_ >= double(duration)) playing_ = false;
}

void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
  t.field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("duration", &ParticleSystem::duration)
      .field("sprites", &ParticleSystem::sprites)
      .field("shape", &ParticleSystem::shape)
      .field("rate", &ParticleSystem::rate)
      .field("lifetime", &ParticleSystem::lifetime)
      .field("speed", &ParticleSystem::speed)
      .field("color", &ParticleSystem::color)
      .state("isPlaying", &ParticleSystem::playing_)
      .state("playCount", &ParticleSystem::playCount_);
}

}  // namespace swell
