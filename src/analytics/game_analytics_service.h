// Level reports as progression events of the progression SDK: status start or complete, the
// progression level "Level", the level number as the score. A lost level is reported complete,
// as the manager reports every finished level as achieved.
#pragma once

#include <string>

#include "analytics/analytics_service.h"

namespace swell {

class GameAnalyticsService : public AnalyticsService,
                             public ILevelStartedEventLogger,
                             public ILevelAchievedEventLogger {
 public:
  void LevelStarted(int levelIndex) override;
  void LevelAchieved(int levelIndex) override;
  /// Notes the event in the logger and sends nothing: the SDK takes progression events only.
  void SendEventLog(const std::string& eventKey, const EventParameters& additionData) override;

  static void reflect(TypeBuilder<GameAnalyticsService>& t);
};

}  // namespace swell
