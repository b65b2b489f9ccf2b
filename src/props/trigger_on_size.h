// Holds its own rigid body until one of the watched bodies has become heavy enough, then lets it
// go: the player grows a weight, and the bridge, gate or crate it holds up is released.
//
// The hold is either the kinematic flag (inverted before the first frame, so that the level data
// says which way round the body starts) or the constraints the level data gives the body.
#pragma once

#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Rigidbody;

class TriggerOnSize : public Component {
 public:
  // Settings.
  /// Inverts the own body's kinematic flag before the first frame; releases by making it dynamic.
  bool kinematicToggle = false;
  /// Releases by clearing the own body's constraints.
  bool unconstraint = false;
  /// The bodies whose mass is watched.
  std::vector<Ref<Rigidbody>> triggerObject;
  /// A watched body this heavy or heavier releases (kg).
  float massGreaterThan = 0.0f;
  /// Seconds a heavy enough body's mass must have stayed unchanged before it releases: a weight
  /// the beam is still growing holds, and the release comes once the beam lets it go, so the
  /// weight it lands with is the one the hold gave it. 0 (off): the release comes at once.
  float waitWhileGrowing = 0.0f;

  // Run-time state.
  Ref<Rigidbody> rb;
  /// By watched body: the mass last seen, and the seconds it has not grown since.
  std::vector<float> lastMass;
  std::vector<float> steadyFor;

  void onStart() override;
  void onUpdate() override;
  /// By each watched body: its mass against the threshold, and how much more releases.
  void debugDraw(DebugDraw& draw) const override;
  static void reflect(TypeBuilder<TriggerOnSize>& t);
};

}  // namespace swell
