// A cannon that fires for as long as it exists: one shot before its first frame, then one every
// shootDuration seconds. The beam makes it fire harder: the push grows with its z scale while the
// bullet keeps its template's mass, so a grown cannon sends larger bullets farther.
#pragma once

#include "audio/sound.h"
#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Level;

class Cannon : public Component {
 public:
  // Settings.
  /// Cloned for each shot; it carries a rigid body.
  TemplateRef bullet;
  /// Base strength of the push (N·s).
  float shootPower = 0.0f;
  /// Seconds from the first shot to the second, and between all later ones.
  float shootDuration = 0.0f;
  Ref<SceneObject> spawnPoint;
  /// Push added per unit of the cannon's local z scale.
  float factorScaleToSpeed = 2.0f;
  /// May be empty: the cannon then fires silently.
  Sound firingSound;

  // Run-time state.
  /// The level the cannon belongs to; its root takes the bullets, so they go with the level.
  Ref<swell::Level> parent;

  void Shoot();

  void onStart() override;
  static void reflect(TypeBuilder<Cannon>& t);

 private:
  void Fire(float maxVolumeScale);
};

}  // namespace swell
