// A body that sounds when it meets something while moving fast enough: a car landing, a crate
// hitting the floor. Its own speed is what counts, not the speed of the impact, so a body
// resting on a moving platform stays quiet however the platform hits it. By default that speed
// is read after the step solved the contact, so a body that lands straight (and stops dead) is
// quiet; speedBeforeContact reads it as the step began instead.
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
  /// Off: the body's speed after the contact was solved. On: its speed as the step that began
  /// the contact started, before the solver stopped it.
  bool speedBeforeContact = false;

  Ref<Rigidbody> rb;
  /// The speed the last contact begin was tested with (m/s); -1 before any.
  float lastImpactSpeed = -1.0f;

  void onCreate() override;
  void onContactBegin(const Collision& collision) override;
  static void reflect(TypeBuilder<SoundOnImpact>& t);
};

}  // namespace swell
