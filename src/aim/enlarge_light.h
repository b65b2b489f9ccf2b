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
#include "engine/render/camera.h"
#include "engine/render/renderers.h"

namespace swell {

class Level;

class EnlargeLight : public Component, public Singleton<EnlargeLight> {
 public:
  /// The integer material property that lights a growing object.
  static constexpr const char* kHighlightProperty = "Vector1_AFE09E8E";
  /// The integer material property that marks an object the beam can grow.
  static constexpr const char* kMarkProperty = "GrowableMark";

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

  // What the beam aims at and how it answers; each is off unless level data turns it on.
  /// The highlight (and the mark) reach every renderer below the grown object, not only its own:
  /// a car or a cannon is drawn by its children.
  bool highlightHierarchy = false;
  /// While the finger stays down, the object being grown stays the target as long as the spot
  /// the beam last touched on it stays within `keepTargetCone` degrees of the crosshair's ray,
  /// even when it slides out from under the crosshair or something else passes in front.
  bool keepTarget = false;
  float keepTargetCone = 0.0f;
  /// Every object of the level with the resizable tag wears the mark property on its materials
  /// (drawn as a soft pulse) from the level's start, before the beam ever touches it.
  bool markGrowable = false;
  /// The beam resting on one thing that cannot grow for `refuseAfter` seconds answers "no"
  /// once: `refuseSound` plays and `refuseMark` (a sign on the crosshair) shows and shakes for
  /// `refuseTime` seconds.
  bool refuseNonGrowable = false;
  float refuseAfter = 0.25f;
  float refuseTime = 0.4f;
  Sound refuseSound;
  Ref<SceneObject> refuseMark;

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
  /// Where the beam last touched the target, in the target's own space.
  Vec3 _targetSpot{0.0f};
  /// The level whose growable objects wear the mark.
  Ref<Level> _markedLevel;
  int _markedObjects = 0;
  /// The object that cannot grow the beam has rested on, for how long, and whether it said no.
  Ref<SceneObject> _restingOn;
  float _restingFor = 0.0f;
  bool _refused = false;
  float _refuseShownFor = -1.0f;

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
  void SetHighlight(SceneObject& object, int on) const;
  void SetProperty(SceneObject& object, const char* property, int value) const;
  bool KeepsTarget(SceneObject& target, const CameraRay& ray) const;
  void MarkLevel();
  void Rest(SceneObject* object, bool growable);
  void ShowRefusal();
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
