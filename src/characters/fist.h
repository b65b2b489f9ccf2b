// A fist hit box of either brawler: a trigger volume on a limb that costs the other side a
// health point whenever it meets it while its own side is strictly the larger. Its tag says
// whose it is: "PlayerHitBox" for the player's brawler's, "Enemy" for the enemy brawler's.
#pragma once

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Enemies;
class HyperCasualController;

class Fist : public Component {
 public:
  // Settings: both brawlers of the pair, whichever side the fist is on.
  Ref<HyperCasualController> character;
  Ref<Enemies> enemies;
  /// Played when a blow of this fist costs the other side a health point; no clip: silent.
  Sound hitSound;

  void onTriggerEnter(Collider& other) override;
  static void reflect(TypeBuilder<Fist>& t);

 private:
  void PlayHit();
};

}  // namespace swell
