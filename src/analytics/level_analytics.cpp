/*
 * Connects the game manager's level events to the analytics manager. Each component subscribes
 * when created; when its event is raised, it asks the level manager for the current number and
 * passes that on. With either manager absent, the event is dropped.
 */
#include "analytics/level_analytics.h"

#include "analytics/analytics_manager.h"
#include "game/game_manager.h"
#include "game/levels_manager.h"

namespace swell {

namespace {
// A level event comes from a level the level manager loaded; without one there is no number to
// report, and nothing is reported.
bool currentLevel(int& n) {
  // Writes n only on success, so callers must test the result before using it.
  Ref<LevelsManager> levels = LevelsManager::Instance();
  if (!levels) return false;
  n = levels->CurrentLevelIndex();
  return true;
}
}  // namespace

void LevelStartAnalytics::LevelStarted() {
  int n = 0;
  // The analytics manager is tested first, so no level number is looked up when nobody can take
  // it.
  if (AnalyticsManager::Instance() && currentLevel(n))
    AnalyticsManager::Instance()->LevelStarted(n);
}

void LevelStartAnalytics::onCreate() {
  GameManager::LevelStarted().subscribe(this, &LevelStartAnalytics::LevelStarted);
}

// The event is reached without a game manager object and was given this component's pointer, so
// the subscription must end with the component.
void LevelStartAnalytics::onDestroy() {
  GameManager::LevelStarted().unsubscribe(this, &LevelStartAnalytics::LevelStarted);
}

void LevelStartAnalytics::reflect(TypeBuilder<LevelStartAnalytics>& t) {
  t.op("LevelStarted", &LevelStartAnalytics::LevelStarted);
}

void LevelAchievedAnalytics::LevelFinished() {
  int n = 0;
  if (AnalyticsManager::Instance() && currentLevel(n))
    AnalyticsManager::Instance()->LevelAchieved(n);
}

void LevelAchievedAnalytics::onCreate() {
  GameManager::LevelFinished().subscribe(this, &LevelAchievedAnalytics::LevelFinished);
}

void LevelAchievedAnalytics::onDestroy() {
  GameManager::LevelFinished().unsubscribe(this, &LevelAchievedAnalytics::LevelFinished);
}

void LevelAchievedAnalytics::reflect(TypeBuilder<LevelAchievedAnalytics>& t) {
  t.op("LevelFinished", &LevelAchievedAnalytics::LevelFinished);
}

}  // namespace swell
