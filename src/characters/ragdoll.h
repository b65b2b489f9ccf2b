// The root of a character (or any jointed figure): falls into ragdoll state when hit hard.
// The two flags here are what a level's goal counting reads and writes.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

namespace swell {

class Ragdoll : public Component {
 public:
  /// True once the figure has switched into ragdoll state. Setting it from outside changes
  /// the flag only; it does not switch the figure's physics.
  bool isRagdoll = false;
  /// The level's counted mark; only the level writes it.
  bool isTrigger = false;

  bool IsRagdoll() const { return isRagdoll; }
  void IsRagdoll(bool v) { isRagdoll = v; }
  bool IsTrigger() const { return isTrigger; }
  void IsTrigger(bool v) { isTrigger = v; }

  void onStart() override;
  static void reflect(TypeBuilder<Ragdoll>& t);
};

}  // namespace swell
