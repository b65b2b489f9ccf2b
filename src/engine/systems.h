// The engine's subsystems (physics, audio, animation), installed into every engine as it is made.
#pragma once

namespace swell {

class Engine;
class TypeRegistry;

/// Adds the physics world, the audio mixer, the animation system and the others to a new engine.
void installDefaultSystems(Engine& engine);

// Each subsystem folder provides these two.
void installPhysics(Engine& engine);
void registerPhysicsTypes(TypeRegistry& registry);
void installAudio(Engine& engine);
void registerAudioTypes(TypeRegistry& registry);
void registerRenderTypes(TypeRegistry& registry);
void installAnimation(Engine& engine);
void registerAnimationTypes(TypeRegistry& registry);

}  // namespace swell
