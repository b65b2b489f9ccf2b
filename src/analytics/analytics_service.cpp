/*
 * Exposes the base service's logger to reflection under the name "logger".
 */
#include "analytics/analytics_service.h"

namespace swell {

void AnalyticsService::reflect(TypeBuilder<AnalyticsService>& t) {
  t.field("logger", &AnalyticsService::logger);
}

}  // namespace swell
