// Registers the component types of src/props/, the size-reactive props with the type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerPropComponents(TypeRegistry& registry);

}  // namespace swell
