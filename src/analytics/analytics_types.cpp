/*
 * Registers no types: the registry passed in is left unchanged.
 */
#include "analytics/analytics_types.h"

#include "engine/registry.h"

namespace swell {

void registerAnalyticsTypes(TypeRegistry& registry) {
  (void)registry;
}

}  // namespace swell
