// The sound of a figure's blows: its punch and kick clips call PlayFightSound at the moment of
// impact, so the sound lands on the beat whatever speed the animation plays at.
#pragma once

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class FightSound : public Component {
 public:
  Sound fightSFX;

  /// Plays fightSFX through the sound manager (an animation event calls it).
  void PlayFightSound();

  static void reflect(TypeBuilder<FightSound>& t);
};

}  // namespace swell
