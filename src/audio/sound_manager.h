// The game's one audio component: every sound of the game goes through PlaySound, the music
// through its own source with a small play/pause/stop state, and the two player preferences
// (music on/off, sound on/off) live in the settings store and mute the sources.
//
//   SoundManager::Instance()->PlaySound(hitSound);                  // a component's own record
//   SoundManager::Instance()->PlaySound(coinSound, false, true, 0.3f);
//
// Plays of one record that start together are limited (maxSimultaneousSounds) and, with
// autoScaleVolume, each one is softer than the one before: 1, 1/2, ... 1/k of maxVolumeScale. A
// play holds its place in the count from its start to the next frame, not for the clip's length.
//
// There is one live manager: the first one created becomes Instance and survives every scene
// load; one that a later scene brings destroys its own object at once.
#pragma once

#include <cstdint>
#include <functional>

#include "audio/sound.h"
#include "engine/audio/audio_source.h"
#include "engine/objects/component.h"
#include "engine/objects/event.h"
#include "engine/objects/singleton.h"
#include "engine/reflection/registry.h"

namespace swell {

class SoundManager : public Component, public Singleton<SoundManager> {
 public:
  enum class PlayingState : int32_t { Playing = 0, Paused = 1, Stopped = 2 };

  using MusicStatusChangedHandler = std::function<void(bool isOn)>;
  using SoundStatusChangedHandler = std::function<void(bool isOn)>;

  static constexpr int32_t MUSIC_ON = 1;
  static constexpr int32_t MUSIC_OFF = 0;
  static constexpr int32_t SOUND_ON = 1;
  static constexpr int32_t SOUND_OFF = 0;
  static constexpr const char* MUSIC_PREFERENCE_KEY = "MusicPreference";
  static constexpr const char* SOUND_PREFERENCE_KEY = "SoundPreference";

  // Settings.
  /// "Max number allowed of same sounds playing together"
  int32_t maxSimultaneousSounds = 7;
  // Named slots, carried for the level designers; no code of the manager reads them.
  Sound background;
  Sound win;
  Sound button;
  Sound coin;
  Sound gameOver;
  Sound tick;
  Sound rewarded;
  Sound unlock;
  Sound swipe;
  /// The music source (required).
  Ref<AudioSource> bgmSource;
  /// The source of ordinary sound effects (required).
  Ref<AudioSource> sfxSource;
  /// "Audio source to play special sound like 'unlock', 'reward', etc."
  /// "Sound played with this source will overwhelms others, including background music (ducking
  /// effect)"
  /// "Call PlaySound() with isSpecialSound set to 'true'"
  Ref<AudioSource> specialSfxSource;

  // Instance(), from Singleton: the live manager, empty until one is created. Callers use it
  // without testing it.
  /// Raised by SetMusicOn when the stored preference really changes, with the new value.
  static Event<bool>& MusicStatusChanged();
  /// Raised by SetSoundOn when the stored preference really changes, with the new value.
  static Event<bool>& SoundStatusChanged();

  /// Plays the record's clip once on the effects source (the special one when asked for and
  /// present), at maxVolumeScale, divided by the number of its plays that started together when
  /// autoScaleVolume is set. Beyond maxSimultaneousSounds of them the play is dropped. The play
  /// has started (or been dropped) when this returns. A `pitch` other than 1 bends that one play
  /// (the source's pitch is back as it was afterwards).
  void PlaySound(const Sound& sound, bool isSpecialSound = false, bool autoScaleVolume = true,
                 float maxVolumeScale = 1.0f, float pitch = 1.0f);

  /// Puts the record's clip on the music source with the loop flag and plays it from its start.
  void PlayMusic(const Sound& music, bool loop = true);
  void PauseMusic();
  void ResumeMusic();
  void StopMusic();

  bool IsMusicOff() const;
  bool IsSoundOff() const;
  /// Stores the preference, mutes or unmutes the music source, and raises MusicStatusChanged
  /// when the stored value changed.
  void SetMusicOn(bool isOn);
  /// Stores the preference, mutes or unmutes the effect sources, and raises SoundStatusChanged
  /// when the stored value changed.
  void SetSoundOn(bool isOn);
  /// Switches music off (pausing it if it plays) or on (resuming it if it was paused).
  void ToggleMusic();
  void ToggleSound();

  void onCreate() override;
  void onStart() override;
  static void reflect(TypeBuilder<SoundManager>& t);

 private:
  Routine CRPlaySound(Sound sound, bool isSpecialSound = false, bool autoScaleVolume = true,
                      float maxVolumeScale = 1.0f, float pitch = 1.0f);

  /// What the manager last asked of the music source (not whether a clip is audible).
  PlayingState musicState = PlayingState::Stopped;
};

template <>
struct EnumNames<SoundManager::PlayingState> {
  static constexpr std::pair<SoundManager::PlayingState, const char*> values[] = {
      {SoundManager::PlayingState::Playing, "Playing"},
      {SoundManager::PlayingState::Paused, "Paused"},
      {SoundManager::PlayingState::Stopped, "Stopped"}};
};

}  // namespace swell
