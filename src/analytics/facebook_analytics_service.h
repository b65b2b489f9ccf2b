// Level reports as app events of the social SDK. A send waits, checking once a frame, until the
// SDK has initialised; it belongs to no scene object, so a scene load does not cancel it.
#pragma once

#include <string>

#include "analytics/analytics_service.h"
#include "engine/frame/routine.h"

namespace swell {

class FacebookAnalyticsService : public AnalyticsService,
                                 public ILevelStartedEventLogger,
                                 public ILevelAchievedEventLogger {
 public:
  /// App event "level_started" with "fb_level" = levelIndex.
  void LevelStarted(int levelIndex) override;
  /// App event "fb_mobile_level_achieved" with "fb_level" = levelIndex.
  void LevelAchieved(int levelIndex) override;
  /// App event `eventKey` with its parameters unchanged.
  void SendEventLog(const std::string& eventKey, const EventParameters& additionData) override;

  static void reflect(TypeBuilder<FacebookAnalyticsService>& t);

 private:
  /// Starts the send on the frame loop's own queue; its first check runs inside this call. An
  /// error in a send stays in the send, which nobody reads.
  RoutineHandle FBLog(const std::string& key, const EventParameters& parameters);
};

}  // namespace swell
