#include "analytics/facebook_analytics_service.h"

#include <exception>

#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"

namespace swell {

namespace {

/// Logs the app event. A send's failure is its own: the caller is long gone, and nothing
/// retries or reports it.
void logAppEventQuietly(SocialSdk& sdk, const std::string& key, const EventParameters& parameters) {
  try {
    sdk.logAppEvent(key, Json(parameters));
  } catch (const std::exception&) {
  }
}

/// One send: the engine and its SDK outlive every routine, the service may not, so the send
/// keeps its own copy of the logger. While the SDK is not initialised the send waits on the
/// SDK's shared condition, which the frame loop checks once a frame for every waiting send.
Routine sendWhenInitialized(Engine& engine, InternalLogger logger, std::string key,
                            EventParameters parameters) {
  logger.Log("try to log " + key + " to fb");
  SocialSdk& sdk = engine.analytics().social();
  while (!sdk.isInitialized()) co_await until(sdk.initializedCondition());
  logger.Log("log " + key + " to fb");
  logAppEventQuietly(sdk, key, parameters);
}

}  // namespace

void FacebookAnalyticsService::LevelStarted(int levelIndex) {
  FBLog("level_started", EventParameters{{"fb_level", levelIndex}});
}

void FacebookAnalyticsService::LevelAchieved(int levelIndex) {
  FBLog("fb_mobile_level_achieved", EventParameters{{"fb_level", levelIndex}});
}

void FacebookAnalyticsService::SendEventLog(const std::string& eventKey,
                                            const EventParameters& additionData) {
  FBLog(eventKey, additionData);
}

RoutineHandle FacebookAnalyticsService::FBLog(const std::string& key,
                                              const EventParameters& parameters) {
  return engine().routines().start(sendWhenInitialized(engine(), logger, key, parameters), nullptr,
                                   "FBLog");
}

void FacebookAnalyticsService::reflect(TypeBuilder<FacebookAnalyticsService>& t) {
  t.op("LevelStarted", &FacebookAnalyticsService::LevelStarted)
      .op("LevelAchieved", &FacebookAnalyticsService::LevelAchieved);
}

}  // namespace swell
