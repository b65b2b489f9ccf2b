// The two bridges from the game's level events to the analytics manager: each reports the
// current level number when its event is raised. Each bridge reports on its own, so two of a
// kind report every event twice.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class LevelStartAnalytics : public Component {
 public:
  /// Reports the start of the current level, if there is a manager to tell.
  void LevelStarted();

  void onCreate() override;
  void onDestroy() override;
  static void reflect(TypeBuilder<LevelStartAnalytics>& t);
};

class LevelAchievedAnalytics : public Component {
 public:
  /// Reports the end of the current level, if there is a manager to tell.
  void LevelFinished();

  void onCreate() override;
  void onDestroy() override;
  static void reflect(TypeBuilder<LevelAchievedAnalytics>& t);
};

}  // namespace swell
