/*
 * Derives a linear and a turning speed from the change of pose between two updates, and plays SFX
 * when either passes its limit after a long enough rest.
 */
#include "props/sound_on_move.h"

#include <cmath>

#include "audio/sound_manager.h"
#include "engine/objects/scene_object.h"

namespace swell {

void SoundOnMove::onStart() {
  lastPosition_ = object().position();
  lastRotation_ = object().rotation();
  // A prop starts as if it had been still a long time: its first move sounds.
  stillFor = quietFor;
}

void SoundOnMove::onUpdate() {
  const float dt = deltaTime();
  // Avoids dividing by zero; the stored pose stays as it was, so the movement counts in the next
  // update.
  if (dt <= 0.0f) return;
  SceneObject& o = object();
  Vec3 p = o.position();
  Quat q = o.rotation();
  float v = glm::length(p - lastPosition_) / dt;
  // q and -q are the same rotation, so the sign is dropped.
  float dot = std::fabs(glm::dot(q, lastRotation_));
  // The dot product is the cosine of half the angle: 0.9962 gives about 10 degrees. Rounding above
  // 1 would make acos return NaN.
  float turn = glm::degrees(2.0f * std::acos(std::fmin(1.0f, dot))) / dt;
  lastPosition_ = p;
  lastRotation_ = q;
  bool now = v > speed || turn > turnSpeed;
  if (now && !moving && stillFor >= quietFor) {
    ++plays;
    SoundManager::Instance()->PlaySound(SFX, false, true, volume);
  }
  // Changed only after the test above, which needs the length of the rest just ended.
  if (now)
    stillFor = 0.0f;
  else
    stillFor += dt;
  moving = now;
}

void SoundOnMove::reflect(TypeBuilder<SoundOnMove>& t) {
  t.field("SFX", &SoundOnMove::SFX)
      .field("volume", &SoundOnMove::volume)
      .field("speed", &SoundOnMove::speed)
      .field("turnSpeed", &SoundOnMove::turnSpeed)
      .field("quietFor", &SoundOnMove::quietFor)
      .state("moving", &SoundOnMove::moving)
      .state("stillFor", &SoundOnMove::stillFor)
      .state("plays", &SoundOnMove::plays);
}

}  // namespace swell
