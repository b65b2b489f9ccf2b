// What a level counts and what it starts, as the level sees them: the figures whose fall is one
// of its goals, and the effects it plays once it is won. The folders above the game flow provide
// them (characters/ragdoll.h, effects/custom_trigger_event.h); a level holds references to
// these bases only, so the game flow needs nothing from those folders.
#pragma once

#include "engine/objects/component.h"

namespace swell {

/// A figure a level counts as a goal once it has fallen.
class LevelCharacter : public Component {
 public:
  /// Whether the figure has fallen. Set from outside, it makes the figure count as fallen.
  virtual bool IsRagdoll() const = 0;
  virtual void IsRagdoll(bool v) = 0;
  /// The level's counted mark; only the level writes it.
  virtual bool IsTrigger() const = 0;
  virtual void IsTrigger(bool v) = 0;
};

/// An effect a level plays once it is won.
class WinEffect : public Component {
 public:
  /// Plays the effect and returns at once; a lasting effect runs over the following frames.
  virtual void TriggerEvent() = 0;
};

}  // namespace swell
