/*
 * Listens to physics impacts while enabled and turns a strong one into a countdown that is played
 * out on the main camera. OnImpact only sets the clock; onLateUpdate computes the swing for each
 * frame and hands it to Apply, which writes the camera. An impact above the threshold during a
 * shake starts the countdown afresh.
 */
#include "effects/camera_shake.h"

#include <cmath>
#include <numbers>

#include "engine/frame/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace swell {

void CameraShake::onEnable() {
  // The callback holds a bare this, so the subscription must not outlive the component.
  Physics::of(engine()).impacts().subscribe(static_cast<const Object*>(this),
                                            [this](const Impact& i) { OnImpact(i); });
}

void CameraShake::onDisable() {
  Physics::of(engine()).impacts().unsubscribe(static_cast<const void*>(this));
  // A level cleared mid-shake must not leave the picture off centre.
  if (remaining > 0.0f) Apply(Vec3(0.0f));
  remaining = 0.0f;
}

void CameraShake::OnImpact(const Impact& impact) {
  if (strength <= 0.0f || !(impact.impulse > threshold)) return;
  remaining = duration;
  age_ = 0.0f;
  lastImpulse = impact.impulse;
  ++shakes;
}

void CameraShake::onLateUpdate() {
  if (remaining <= 0.0f) return;
  age_ += deltaTime();
  remaining -= deltaTime();
  // duration can change while a shake runs and is the divisor below, so 0 has to end the shake
  // here.
  if (remaining <= 0.0f || duration <= 0.0f) {
    remaining = 0.0f;
    Apply(Vec3(0.0f));
    return;
  }
  // Two swings at unrelated rates read as a knock, not a wobble; both die away together.
  float fade = remaining / duration;
  float w = 2.0f * std::numbers::pi_v<float> * frequency * age_;
  // The fade is squared: half way through, fade is 0.5 and the swing is a quarter of strength.
  Apply(strength * fade * fade * Vec3(std::sin(w), std::sin(1.37f * w + 1.1f), 0.0f));
}

void CameraShake::Apply(Vec3 o) {
  offset = o;
  if (Camera* cam = Camera::main(scene())) cam->shakeOffset = o;
}

void CameraShake::reflect(TypeBuilder<CameraShake>& t) {
  t.field("strength", &CameraShake::strength)
      .field("threshold", &CameraShake::threshold)
      .field("duration", &CameraShake::duration)
      .field("frequency", &CameraShake::frequency)
      .state("remaining", &CameraShake::remaining)
      .state("lastImpulse", &CameraShake::lastImpulse)
      .state("shakes", &CameraShake::shakes)
      .state("offset", &CameraShake::offset);
}

}  // namespace swell
