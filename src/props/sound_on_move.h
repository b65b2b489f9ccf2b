// A prop that sounds as it starts to move: a gate giving way, a shelf tipping, a trapdoor
// swinging open. It sounds once each time the object goes from still to moving (its origin
// faster than `speed`, or turning faster than `turnSpeed`), and again only after it has been
// still for `quietFor` seconds, so a gate that rattles as it falls sounds once.
#pragma once

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class SoundOnMove : public Component {
 public:
  // Settings.
  Sound SFX;
  float volume = 1.0f;
  /// m/s the object's origin must exceed.
  float speed = 0.5f;
  /// Degrees a second the object must turn faster than.
  float turnSpeed = 45.0f;
  float quietFor = 0.5f;

  // Run-time state.
  bool moving = false;
  float stillFor = 0.0f;
  int plays = 0;

  void onStart() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<SoundOnMove>& t);

 private:
  Vec3 lastPosition_{0.0f};
  Quat lastRotation_ = kIdentity;
};

}  // namespace swell
