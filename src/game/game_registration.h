// Registers the component types of src/game/, the game flow with the type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerGameFlowComponents(TypeRegistry& registry);

}  // namespace swell
