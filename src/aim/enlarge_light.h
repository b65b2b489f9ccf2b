// The beam, the game's one verb: cast from the camera through the crosshair, it draws its line to
// what it hits, hums, and grows the resizable object hit — mass and z scale each by scaleFactor per
// second, x and y in proportion so the object keeps its shape — lighting it up while it grows.
#pragma once

#include <string>

#include "audio/sound.h"
#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/objects/event.h"
#include "engine/objects/singleton.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"

namespace swell {

class EnlargeLight : public Component, public Singleton<EnlargeLight> {
 public:
  /// The integer material property that lights a growing object.
  static constexpr const char* kHighlightProperty = "Vector1_AFE09E8E";

  // Settings.
  std::string resizableTag;
  /// Added to the mass per second, and to the z scale per second, of the object under the beam.
  float scaleFactor = 0.0f;
  TemplateRef laserPrefab;
  Ref<SceneObject> spawnPoint;
  // "Beam Settings"
  /// The charge at which the beam acts in the Drag mechanic.
  float chargingAmount = 0.0f;
  /// How fast the charge fills while the finger is down, per second.
  float chargingStep = 0.0f;
  /// Played once when a charge begins.
  Sound chargeSound;
  /// Played while the beam hits something, at most once every 0.1 s.
  Sound ShootingSound;
  /// Off: over a control the beam's every-frame step is skipped, lifts included, so a lift over
  /// a menu leaves the beam drawn and a full charge that fires on its own later. On: a lift
  /// anywhere, or the end of play, ends the beam and empties the charge, over a control too.
  bool endOnLiftAnywhere = false;

  // Run-time state.
  float chargingProgress = 0.0f;
  bool isShooting = false;
  Ref<SceneObject> _targetedObject;
  Ref<SceneObject> spawnedLaser;
  Ref<LineRenderer> line;
  RoutineHandle laserSoundCR;
  /// The last ray cast through the crosshair, and the frame it was cast in (0: none yet).
  int rayFrame = 0;
  Vec3 rayOrigin{0.0f};
  Vec3 rayDirection{0.0f};
  bool rayHit = false;
  Vec3 rayHitPoint{0.0f};
  Ref<SceneObject> rayHitObject;

  /// Raised each time the beam grows an object: the object and where the beam hits it.
  Event<SceneObject&, Vec3> Grown;

  const std::string& PillarTag() const { return resizableTag; }
  void PillarTag(std::string tag) { resizableTag = std::move(tag); }
  bool IsShooting() const { return isShooting; }
  void IsShooting(bool v) { isShooting = v; }
  float ChargingProgress() const { return chargingProgress; }
  void ChargingProgress(float v) { chargingProgress = v; }
  float ChargingAmount() const { return chargingAmount; }
  void ChargingAmount(float v) { chargingAmount = v; }

  Routine CRPlayLaserSound();

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  void onLateUpdate() override;
  /// The ray of this frame's cast and where it hit.
  void debugDraw(DebugDraw& draw) const override;
  static void reflect(TypeBuilder<EnlargeLight>& t);

 private:
  void Shoot();
  void PlayLaserSound();
  void ClearTarget();
  void EndOverUI();
  static void SetHighlight(SceneObject& object, int on);
};

/// Makes the line on its own object flicker: both widths follow the frame duration.
class Laser : public Component {
 public:
  Ref<LineRenderer> line;

  void onStart() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<Laser>& t);
};

}  // namespace swell
