// The list of the game's folders: registers every game component type with the type registry.
// Each folder declares its own function in its <folder>_registration.h.
#pragma once

namespace swell {
class TypeRegistry;

/// Registers all game types (idempotent).
void registerGameComponents(TypeRegistry& registry);

}  // namespace swell
