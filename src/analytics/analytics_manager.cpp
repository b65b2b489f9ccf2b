/*
 * Passes level events on to a list of analytics services. Each report writes a log line, then
 * gives LogEvent a cast to the interface made for that event and two callbacks: one for services
 * that implement it, one that sends a generic named event to the rest. A service entry thus gets a
 * report by one route, not both.
 */
#include "analytics/analytics_manager.h"

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"

namespace swell {

void AnalyticsManager::onCreate() {
  // The first manager and its services stay; this one goes before it reports anything.
  if (!claimInstance(SingletonPolicy::DestroyOwnObject)) return;
  // Reached only by the instance that won the claim, so a duplicate is not kept across scene
  // loads.
  scene().keepOnLoad(object());
}

// castFunc must be set, as it is called untested; either callback may be empty, and the services
// it would serve are then passed over.
template <class T>
void AnalyticsManager::LogEvent(
    const std::function<T*(AnalyticsService&)>& castFunc,
    const std::function<void(T&)>& callbackWithRequiredService,
    const std::function<void(AnalyticsService&)>& callbackWithDefaultService) {
  // A copy: a service's report may not change the list being walked.
  const std::vector<Ref<AnalyticsService>> list = services;
  for (const Ref<AnalyticsService>& entry : list) {
    // An entry left empty (a service destroyed with its object) has nobody to tell.
    if (!entry) continue;
    if (T* wanted = castFunc(*entry)) {
      if (callbackWithRequiredService) callbackWithRequiredService(*wanted);
    } else if (callbackWithDefaultService) {
      callbackWithDefaultService(*entry);
    }
  }
}

void AnalyticsManager::LevelStarted(int levelIndex) {
  logger.Log("Send started level " + std::to_string(levelIndex));
  LogEvent<ILevelStartedEventLogger>(
      [](AnalyticsService& s) { return dynamic_cast<ILevelStartedEventLogger*>(&s); },
      [levelIndex](ILevelStartedEventLogger& s) { s.LevelStarted(levelIndex); },
      [levelIndex](AnalyticsService& s) {
        // For level 3, a service without the interface gets "level_started" with level_index 3.
        s.SendEventLog("level_started", EventParameters{{"level_index", levelIndex}});
      });
}

void AnalyticsManager::LevelAchieved(int levelIndex) {
  logger.Log("Send ended level " + std::to_string(levelIndex));
  // The interface is looked up per event, so a service may handle starts itself and still get
  // achievements in the generic form.
  LogEvent<ILevelAchievedEventLogger>(
      [](AnalyticsService& s) { return dynamic_cast<ILevelAchievedEventLogger*>(&s); },
      [levelIndex](ILevelAchievedEventLogger& s) { s.LevelAchieved(levelIndex); },
      [levelIndex](AnalyticsService& s) {
        s.SendEventLog("level_achieved", EventParameters{{"level_index", levelIndex}});
      });
}

void AnalyticsManager::reflect(TypeBuilder<AnalyticsManager>& t) {
  t.field("logger", &AnalyticsManager::logger)
      .field("services", &AnalyticsManager::services)
      .op("LevelStarted", &AnalyticsManager::LevelStarted)
      .op("LevelAchieved", &AnalyticsManager::LevelAchieved)
      .statics("Instance", &AnalyticsManager::Instance);
}

}  // namespace swell
