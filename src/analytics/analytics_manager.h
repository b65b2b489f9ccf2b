// Fans the two level reports out to every listed analytics service, in list order. A service
// that provides the report's logger interface takes it in its own form; any other gets it as a
// generic event with a parameter map of its own. Exactly one of the two per service and report.
//
// There is one live manager: the first one created becomes Instance and survives scene loads;
// one that a later scene brings destroys its own object at once.
#pragma once

#include <functional>
#include <vector>

#include "analytics/analytics_service.h"
#include "analytics/internal_logger.h"
#include "engine/objects/component.h"
#include "engine/objects/singleton.h"
#include "engine/reflection/registry.h"

namespace swell {

class AnalyticsManager : public Component, public Singleton<AnalyticsManager> {
 public:
  InternalLogger logger;
  /// The services, in the order they are told; nothing changes the list at run time.
  std::vector<Ref<AnalyticsService>> services;

  // Instance(), from Singleton: the live manager, empty until one is created.

  /// Reports that level `levelIndex` started.
  void LevelStarted(int levelIndex);
  /// Reports that level `levelIndex` finished, won or lost.
  void LevelAchieved(int levelIndex);

  void onCreate() override;
  static void reflect(TypeBuilder<AnalyticsManager>& t);

 private:
  /// One report to every service: through interface T where `castFunc` finds it, else as the
  /// service's generic event.
  template <class T>
  void LogEvent(const std::function<T*(AnalyticsService&)>& castFunc,
                const std::function<void(T&)>& callbackWithRequiredService,
                const std::function<void(AnalyticsService&)>& callbackWithDefaultService);
};

}  // namespace swell
