// The root of every level template: counts the level's goals, wins the level when they are all
// met, plays its win effects once, and can place the camera for the level.
#pragma once

#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "game/level_participants.h"

namespace swell {

class CheckBox;

class Level : public Component {
 public:
  // Settings.
  /// Goal mode: true counts goal zones, false counts characters fallen into ragdoll state.
  bool TriggerObject = false;
  std::vector<Ref<CheckBox>> checkBoxes;
  std::vector<Ref<LevelCharacter>> Characters;
  /// "Level Camera Settings".
  bool usingLevelCam = false;
  Vec3 position{0.0f};
  Quat rotation = kIdentity;
  float fieldOfView = 0.0f;
  std::vector<Ref<WinEffect>> events;

  // Run-time state.
  int count = 0;
  bool playEvent = false;
  std::vector<Ref<CheckBox>> countedZones;

  int Count() const { return count; }
  void Count(int c) { count = c; }
  /// Called by the level progression when it clears this level: it stays in the scene until the
  /// end of the frame, but must not count or win any more.
  void MarkCleared() { cleared_ = true; }
  bool cleared() const { return cleared_; }

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  /// The goals met so far against the goals the win needs, in the corner.
  void debugDraw(DebugDraw& draw) const override;
  static void reflect(TypeBuilder<Level>& t);

 private:
  void WinIfDone(size_t goals);
  bool cleared_ = false;
};

}  // namespace swell
