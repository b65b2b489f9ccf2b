// Registers the component types of src/characters/, the ragdolls, runner, enemies and brawlers with
// the type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerCharacterComponents(TypeRegistry& registry);

}  // namespace swell
