// A short shake of the main camera's picture when something lands hard in the level: any
// contact between solid shapes whose impulse is above the threshold. Only the drawn picture
// moves (Camera::shakeOffset): the beam still aims from where the camera really is. A level puts
// one on its root with its own strength and threshold.
#pragma once

#include "engine/objects/component.h"
#include "engine/physics/collision.h"
#include "engine/reflection/registry.h"

namespace swell {

class CameraShake : public Component {
 public:
  // Settings.
  /// How far the picture moves at the start of a shake (m); 0: never.
  float strength = 0.0f;
  /// The impulse a contact must exceed to shake (N·s: 1 kg landing at 5 m/s gives about 5).
  float threshold = 0.0f;
  /// Seconds a shake lasts, dying away.
  float duration = 0.3f;
  /// Swings a second.
  float frequency = 18.0f;

  // Run-time state.
  /// Seconds left of the shake under way (0: still).
  float remaining = 0.0f;
  /// The impulse of the contact that started it.
  float lastImpulse = 0.0f;
  int shakes = 0;
  Vec3 offset{0.0f};

  void onEnable() override;
  void onDisable() override;
  void onLateUpdate() override;
  static void reflect(TypeBuilder<CameraShake>& t);

 private:
  void OnImpact(const Impact& impact);
  void Apply(Vec3 offset);
  float age_ = 0.0f;
};

}  // namespace swell
