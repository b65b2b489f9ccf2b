/*
 * Adds the analytics component types to the registry, each under its own class name. The base
 * service goes in before the two services that name it as their parent.
 */
#include "analytics/analytics_registration.h"

#include "analytics/analytics_manager.h"
#include "analytics/facebook_analytics_service.h"
#include "analytics/game_analytics_service.h"
#include "analytics/level_analytics.h"
#include "analytics/sdk_init.h"
#include "engine/reflection/registry.h"

namespace swell {

void registerAnalyticsComponents(TypeRegistry& registry) {
  registry.add<AnalyticsService>("AnalyticsService");
  // The second type argument is the registered parent; the logger interfaces this class also
  // implements are not registered.
  registry.add<FacebookAnalyticsService, AnalyticsService>("FacebookAnalyticsService");
  registry.add<GameAnalyticsService, AnalyticsService>("GameAnalyticsService");
  registry.add<AnalyticsManager>("AnalyticsManager");
  registry.add<LevelStartAnalytics>("LevelStartAnalytics");
  registry.add<LevelAchievedAnalytics>("LevelAchievedAnalytics");
  registry.add<FBInit>("FBInit");
  registry.add<GAInit>("GAInit");
}

}  // namespace swell
