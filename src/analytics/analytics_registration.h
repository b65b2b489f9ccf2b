// Registers the component types of src/analytics/, the analytics dispatch and services with the
// type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerAnalyticsComponents(TypeRegistry& registry);

}  // namespace swell
