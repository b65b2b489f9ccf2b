// A body that sounds when it meets something while moving fast enough: a car landing, a crate
// hitting the floor. Its own speed is what counts, not the speed of the impact, so a body
// resting on a moving platform stays quiet however the platform hits it.
#pragma once

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Rigidbody;

class SoundOnImpact : public Component {
 public:
  Sound SFX;
  /// The largest volume scale of the play.
  float volume = 1.0f;
  /// The speed (m/s) the body must exceed; a negative one makes every contact sound.
  float force = 0.0f;

  Ref<Rigidbody> rb;

  void onCreate() override;
  void onContactBegin(const Collision& collision) override;
  static void reflect(TypeBuilder<SoundOnImpact>& t);
};

}  // namespace swell
