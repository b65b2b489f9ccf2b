/*
 * Turns level reports into progression events: each level method writes a line to the component's
 * own logger, then hands the event to the engine's progression SDK at once, with no wait here.
 * Generic events stop at the logger.
 */
#include "analytics/game_analytics_service.h"

#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"

namespace swell {

void GameAnalyticsService::LevelStarted(int levelIndex) {
  logger.Log("Send level started event lv" + std::to_string(levelIndex) + " to GA");
  // Level 3 goes out as Start, "Level", 3: the number is an argument of its own, not part of the
  // name.
  engine().analytics().progression().addProgressionEvent(ProgressionSdk::Status::Start, "Level",
                                                         levelIndex);
}

void GameAnalyticsService::LevelAchieved(int levelIndex) {
  logger.Log("Send level achieved event lv" + std::to_string(levelIndex) + " to GA");
  engine().analytics().progression().addProgressionEvent(ProgressionSdk::Status::Complete, "Level",
                                                         levelIndex);
}

// The parameters are left unnamed because not even the log line uses them.
void GameAnalyticsService::SendEventLog(const std::string& eventKey, const EventParameters&) {
  logger.Log("sending custom event log " + eventKey + " to GA");
}

void GameAnalyticsService::reflect(TypeBuilder<GameAnalyticsService>& t) {
  t.op("LevelStarted", &GameAnalyticsService::LevelStarted)
      .op("LevelAchieved", &GameAnalyticsService::LevelAchieved);
}

}  // namespace swell
