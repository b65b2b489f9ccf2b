// The player's brawler's eyes: a trigger volume in its hierarchy that tells it an enemy is in
// front of it. Any collider leaving clears that, not only an enemy, so the brawler may run on
// for a step while an enemy is still inside; level props tagged "Enemey" are the one exception.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class HyperCasualController;

class EnemyDetect : public Component {
 public:
  /// The brawler on this object or its nearest ancestor, found before the first frame.
  Ref<HyperCasualController> parent;

  void onStart() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  static void reflect(TypeBuilder<EnemyDetect>& t);
};

}  // namespace swell
