// What growing feels like, beside the beam that does it: the object under the beam wobbles in a
// squash and stretch while it grows (only as drawn: its scale, mass and colliders stay exactly
// what the beam made them), sparks fly where the beam hits, and a sound repeats whose pitch rises
// as the object grows. It listens to the beam on its own object; each part is off while its
// setting is empty or 0.
#pragma once

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class EnlargeLight;
class ParticleSystem;

class GrowthJuice : public Component {
 public:
  // Settings.
  /// How far the drawn object stretches along its up axis and squashes across it (0.1: 10%).
  float pulseAmount = 0.0f;
  /// Stretches a second.
  float pulseRate = 8.0f;
  /// Seconds the wobble takes to settle once the growth stops.
  float pulseSettle = 0.2f;
  /// Moved to the beam's hit point and played while the beam grows something; empty: none.
  Ref<ParticleSystem> sparks;
  /// Played every soundInterval seconds while growing; no clip: silent.
  Sound growSound;
  float soundInterval = 0.15f;
  float soundVolume = 0.5f;
  /// The pitch at the size the object had when the beam first grew it, and how much it rises
  /// per doubling of that size, up to maxPitch.
  float basePitch = 1.0f;
  float pitchPerDoubling = 0.5f;
  float maxPitch = 2.0f;

  // Run-time state.
  Ref<EnlargeLight> beam;
  Ref<SceneObject> target;
  /// The target's size (length of its local scale) when it was first grown.
  float startSize = 0.0f;
  /// The frame the beam last grew the target in (0: never).
  int grownFrame = 0;
  Vec3 hitPoint{0.0f};
  /// 0..1: how much of pulseAmount the wobble shows now.
  float envelope = 0.0f;
  float phase = 0.0f;
  /// The stretch last drawn (1: none).
  float stretch = 1.0f;
  float lastPitch = 0.0f;
  double lastSoundAt = -1.0;

  void onStart() override;
  void onUpdate() override;
  void onDisable() override;
  static void reflect(TypeBuilder<GrowthJuice>& t);

 private:
  void OnGrown(SceneObject& object, Vec3 point);
  void Release();
};

}  // namespace swell
