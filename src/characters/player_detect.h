// The enemy brawler's eyes: a trigger volume in its hierarchy that tells it the player's
// brawler is within reach, so that both stand to fight.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Enemies;

class PlayerDetect : public Component {
 public:
  /// The enemy brawler on this object or its nearest ancestor, found before the first frame.
  Ref<Enemies> parent;

  void onStart() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  static void reflect(TypeBuilder<PlayerDetect>& t);
};

}  // namespace swell
