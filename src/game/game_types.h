// Registers every game component type with the type registry.
#pragma once

namespace swell {
class TypeRegistry;
void registerGameTypes(TypeRegistry& registry);
}  // namespace swell
