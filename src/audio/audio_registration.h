// Registers the component types of src/audio/, the sound manager with the type registry.
#pragma once

namespace swell {
class TypeRegistry;

void registerSoundComponents(TypeRegistry& registry);

}  // namespace swell
