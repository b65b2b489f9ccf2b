/*
 * Turns the beam's Grown events into feedback. OnGrown notes the target, frame and hit point, then
 * moves the sparks and plays the sound; onUpdate animates the drawn scale from those notes.
 * Nothing announces that growth has stopped: onUpdate infers it once grownFrame falls behind the
 * frame counter.
 */
#include "aim/growth_juice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aim/enlarge_light.h"
#include "audio/sound_manager.h"
#include "engine/frame/engine.h"
#include "engine/objects/scene_object.h"
#include "engine/render/particle_system.h"

namespace swell {

// The beam is used unchecked, so an EnlargeLight must sit on the same object; reflect() declares
// that need.
void GrowthJuice::onStart() {
  beam = getComponent<EnlargeLight>();
  beam->Grown.subscribe(static_cast<const Object*>(this),
                        [this](SceneObject& o, Vec3 p) { OnGrown(o, p); });
}

void GrowthJuice::OnGrown(SceneObject& object, Vec3 point) {
  // Release must run before target is overwritten, because it restores the drawn scale of whatever
  // target still points to. Growing the same object again after a pause keeps startSize, so its
  // pitch carries on from where it was.
  if (target.get() != &object) {
    Release();
    target = &object;
    startSize = glm::length(object.localScale());
  }
  grownFrame = int(engine().time().frameCount);
  hitPoint = point;
  if (ParticleSystem* ps = sparks.get()) {
    SceneObject& at = ps->object();
    at.setPosition(point);
    // Thrown back towards the camera the beam comes from, off the face it hits.
    if (beam && glm::length(beam->rayDirection) > 0.0f) {
      Vec3 back = -beam->rayDirection;
      // The hint must not be parallel to back, or the cross products vanish; a nearly vertical
      // beam therefore takes z instead of y. With back (0,0,1) the emitter looks along (0,1,0) and
      // its up axis points along back.
      Vec3 hint = std::fabs(back.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
      at.lookAt(point + glm::cross(glm::cross(back, hint), back), back);
    }
    if (!ps->isPlaying()) ps->play();
  }
  double now = engine().time().time;
  if (growSound.clip && (lastSoundAt < 0.0 || now - lastSoundAt >= double(soundInterval))) {
    float size = glm::length(object.localScale());
    // With the default settings, growing from size 1.5 to 3 is one doubling and gives pitch 1.5;
    // four times the size reaches the cap of 2.
    float doublings = startSize > 0.0f && size > 0.0f ? std::log2(size / startSize) : 0.0f;
    lastPitch = std::clamp(basePitch + pitchPerDoubling * doublings, 0.25f, maxPitch);
    lastSoundAt = now;
    SoundManager::Instance()->PlaySound(growSound, false, true, soundVolume, lastPitch);
  }
}

void GrowthJuice::onUpdate() {
  // Read a frame late: the beam grows in the late hooks, after this one.
  const uint64_t frame = engine().time().frameCount;
  // Growth in frame 10 still counts in frame 11 but not in 12.
  const bool growing = grownFrame != 0 && uint64_t(grownFrame) + 1 >= frame;
  if (!growing)
    if (ParticleSystem* ps = sparks.get(); ps && ps->isPlaying()) ps->stop();
  SceneObject* t = target.get();
  if (!t || pulseAmount == 0.0f) return;
  const float dt = deltaTime();
  if (growing) {
    envelope = std::min(1.0f, envelope + dt / 0.08f);
  } else {
    // pulseSettle is the time constant of an exponential decay: at 0.2 s, a full envelope drops to
    // 37% after 0.2 s and is cut to zero after about 0.92 s.
    envelope = pulseSettle > 0.0f ? envelope * std::exp(-dt / pulseSettle) : 0.0f;
    if (envelope < 0.01f) envelope = 0.0f;
  }
  phase = std::fmod(phase + 2.0f * std::numbers::pi_v<float> * pulseRate * dt,
                    2.0f * std::numbers::pi_v<float>);
  // Taller by k, narrower by the square root of k on the other two axes: the drawn volume stays.
  stretch = 1.0f + pulseAmount * envelope * std::sin(phase);
  // A stretch of 1.21 gives 0.909 across. The floor of 0.05 keeps the root and the division valid
  // when a large pulseAmount takes stretch to zero or below.
  float across = 1.0f / std::sqrt(std::max(stretch, 0.05f));
  t->setDrawScale(envelope > 0.0f ? Vec3(across, stretch, across) : Vec3(1.0f));
  if (envelope == 0.0f) stretch = 1.0f;
}

void GrowthJuice::Release() {
  if (SceneObject* t = target.get()) t->setDrawScale(Vec3(1.0f));
  target.reset();
  envelope = 0.0f;
  stretch = 1.0f;
}

void GrowthJuice::onDisable() {
  // Without this the target would keep the last stretch drawn on it.
  Release();
  if (ParticleSystem* ps = sparks.get()) ps->stop();
}

void GrowthJuice::reflect(TypeBuilder<GrowthJuice>& t) {
  t.field("pulseAmount", &GrowthJuice::pulseAmount)
      .field("pulseRate", &GrowthJuice::pulseRate)
      .field("pulseSettle", &GrowthJuice::pulseSettle)
      .field("sparks", &GrowthJuice::sparks)
      .field("growSound", &GrowthJuice::growSound)
      .field("soundInterval", &GrowthJuice::soundInterval)
      .field("soundVolume", &GrowthJuice::soundVolume)
      .field("basePitch", &GrowthJuice::basePitch)
      .field("pitchPerDoubling", &GrowthJuice::pitchPerDoubling)
      .field("maxPitch", &GrowthJuice::maxPitch)
      .state("beam", &GrowthJuice::beam)
      .state("target", &GrowthJuice::target)
      .state("startSize", &GrowthJuice::startSize)
      .state("grownFrame", &GrowthJuice::grownFrame)
      .state("hitPoint", &GrowthJuice::hitPoint)
      .state("envelope", &GrowthJuice::envelope)
      .state("stretch", &GrowthJuice::stretch)
      .state("lastPitch", &GrowthJuice::lastPitch)
      .needs<EnlargeLight>();
}

}  // namespace swell
