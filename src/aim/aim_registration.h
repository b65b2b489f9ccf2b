// Registers the component types of src/aim/, the crosshair, HUD and beam with the type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerAimComponents(TypeRegistry& registry);

}  // namespace swell
