// The engine's subsystems (physics, audio), installed into every engine as it is made.
#pragma once

namespace swell {

class Engine;
class TypeRegistry;

/// Adds the physics world, the audio mixer and the other systems to a new engine.
void installDefaultSystems(Engine& engine);

// Each subsystem folder provides these two.
void installPhysics(Engine& engine);
void registerPhysicsTypes(TypeRegistry& registry);
void installAudio(Engine& engine);
void registerAudioTypes(TypeRegistry& registry);
void registerRenderTypes(TypeRegistry& registry);

}  // namespace swell
