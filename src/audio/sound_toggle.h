// A music or sound switch on the screen: its image shows the player's stored preference, on or
// off, every frame, so the switch reads right after a press, a restart of the program, or a
// change made anywhere else. The press itself is the button's binding to the sound manager's
// ToggleMusic or ToggleSound.
#pragma once

#include <cstdint>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"

namespace swell {

class SoundToggle : public Component {
 public:
  enum class Preference : int32_t { Music = 0, Sound = 1 };

  // Settings.
  /// Which of the two preferences the switch shows.
  Preference preference = Preference::Music;
  Sprite onSprite;
  Sprite offSprite;

  // Run-time state.
  /// The preference as last drawn.
  bool isOn = true;
  Ref<Image> image;

  void onStart() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<SoundToggle>& t);
};

template <>
struct EnumNames<SoundToggle::Preference> {
  static constexpr std::pair<SoundToggle::Preference, const char*> values[] = {
      {SoundToggle::Preference::Music, "Music"}, {SoundToggle::Preference::Sound, "Sound"}};
};

}  // namespace swell
