// Registers the component types of src/effects/, the scripted win effects with the type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerEffectComponents(TypeRegistry& registry);

}  // namespace swell
