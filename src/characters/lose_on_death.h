// A lose rule: the level is lost when one of the watched characters dies. What dying is depends
// on the character: the runner and the brawlers die when their death sequence has run, an enemy
// when it is marked dead, a jointed figure when it has fallen into ragdoll state. A watched object
// that is none of these is said once in the log and never loses.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class LoseOnDeath : public Component {
 public:
  // Settings.
  std::vector<Ref<SceneObject>> characters;

  // Run-time state.
  bool fired = false;
  /// The character whose death lost the level.
  std::string lostBy;

  void onStart() override;
  void onLateUpdate() override;
  static void reflect(TypeBuilder<LoseOnDeath>& t);
};

}  // namespace swell
