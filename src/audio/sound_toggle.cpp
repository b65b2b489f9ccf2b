/*
 * Finds its image once at start, then on every update asks the sound manager for the stored
 * preference and swaps the sprite to match.
 */
#include "audio/sound_toggle.h"

#include "audio/sound_manager.h"

namespace swell {

void SoundToggle::onStart() {
  image = getComponent<Image>();
  // Applies the stored preference at once, without waiting for the next update.
  onUpdate();
}

void SoundToggle::onUpdate() {
  Ref<SoundManager> sounds = SoundManager::Instance();
  isOn = preference == Preference::Music ? !sounds->IsMusicOff() : !sounds->IsSoundOff();
  if (image) image->sprite = isOn ? onSprite : offSprite;
}

void SoundToggle::reflect(TypeBuilder<SoundToggle>& t) {
  t.field("preference", &SoundToggle::preference)
      .field("onSprite", &SoundToggle::onSprite)
      .field("offSprite", &SoundToggle::offSprite)
      .state("isOn", &SoundToggle::isOn)
      .state("image", &SoundToggle::image)
      .needs<Image>();
}

}  // namespace swell
