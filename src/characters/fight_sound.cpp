/*
 * Passes the configured fightSFX to the sound manager each time PlayFightSound is called by its
 * reflected name.
 */
#include "characters/fight_sound.h"

#include "audio/sound_manager.h"

namespace swell {

void FightSound::PlayFightSound() {
  SoundManager::Instance()->PlaySound(fightSFX);
}

void FightSound::reflect(TypeBuilder<FightSound>& t) {
  t.field("fightSFX", &FightSound::fightSFX).op("PlayFightSound", &FightSound::PlayFightSound);
}

}  // namespace swell
