#include "audio/sound_manager.h"

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"

namespace swell {

namespace {
// Class-wide members live per engine run: they outlive scene loads, and a test's new engine
// starts without a manager.
struct Statics {
  Event<bool> musicStatusChanged;
  Event<bool> soundStatusChanged;
};
Statics& statics() {
  return Engine::current().globals<Statics>();
}
}  // namespace

Event<bool>& SoundManager::MusicStatusChanged() {
  return statics().musicStatusChanged;
}
Event<bool>& SoundManager::SoundStatusChanged() {
  return statics().soundStatusChanged;
}

void SoundManager::onCreate() {
  // The game scene brings a manager each time it loads; the first one, with its sources and
  // whatever they play, stays. At once, so this one's sources never start.
  if (!claimInstance(SingletonPolicy::DestroyOwnObject)) return;
  scene().keepOnLoad(object());
}

void SoundManager::onStart() {
  SetMusicOn(!IsMusicOff());
  SetSoundOn(!IsSoundOff());
}

// ---- sound effects ----

void SoundManager::PlaySound(const Sound& sound, bool isSpecialSound, bool autoScaleVolume,
                             float maxVolumeScale, float pitch) {
  // The manager owns the routine, so the release comes even when the caller is destroyed first.
  startRoutine(CRPlaySound(sound, isSpecialSound, autoScaleVolume, maxVolumeScale, pitch),
               "CRPlaySound");
}

Routine SoundManager::CRPlaySound(Sound sound, bool isSpecialSound, bool autoScaleVolume,
                                  float maxVolumeScale, float pitch) {
  // `sound` is the routine's own copy: it keeps the record's count cell alive whatever becomes of
  // the component that held the record.
  int32_t& count = *sound.count_;
  if (count >= maxSimultaneousSounds) co_return;
  ++count;
  // Released when the routine ends: normally at the next frame, or earlier if the manager is
  // disabled or destroyed and stops it, which would otherwise leave the record throttled for good.
  struct Release {
    int32_t& count;
    ~Release() { --count; }
  } release{count};

  float volumeScale = maxVolumeScale;
  if (autoScaleVolume && count >= 1) volumeScale = maxVolumeScale / float(count);
  AudioSource& source = isSpecialSound && specialSfxSource ? *specialSfxSource : *sfxSource;
  const float ownPitch = source.pitch();
  source.setPitch(pitch);
  source.playOneShot(sound.clip, volumeScale);
  source.setPitch(ownPitch);
  co_await seconds(0);
}

// ---- music ----

void SoundManager::PlayMusic(const Sound& music, bool loop) {
  bgmSource->setClip(music.clip);
  bgmSource->setLoop(loop);
  bgmSource->play();
  musicState = PlayingState::Playing;
}

void SoundManager::PauseMusic() {
  if (musicState != PlayingState::Playing) return;
  bgmSource->pause();
  musicState = PlayingState::Paused;
}

void SoundManager::ResumeMusic() {
  if (musicState != PlayingState::Paused) return;
  bgmSource->resume();
  musicState = PlayingState::Playing;
}

void SoundManager::StopMusic() {
  bgmSource->stop();
  musicState = PlayingState::Stopped;
}

// ---- preferences ----

bool SoundManager::IsMusicOff() const {
  return engine().settings().getInt(MUSIC_PREFERENCE_KEY, MUSIC_ON) == MUSIC_OFF;
}

bool SoundManager::IsSoundOff() const {
  return engine().settings().getInt(SOUND_PREFERENCE_KEY, SOUND_ON) == SOUND_OFF;
}

void SoundManager::SetMusicOn(bool isOn) {
  SettingsStore& settings = engine().settings();
  const int32_t old = settings.getInt(MUSIC_PREFERENCE_KEY, MUSIC_ON);
  const int32_t value = isOn ? MUSIC_ON : MUSIC_OFF;
  settings.setInt(MUSIC_PREFERENCE_KEY, value);
  // Muted, not paused: the music goes on silently and is heard again from where it has got to.
  bgmSource->setMute(!isOn);
  Event<bool>& changed = engine().globals<Statics>().musicStatusChanged;
  if (old != value && !changed.empty()) changed.raise(isOn);
}

void SoundManager::SetSoundOn(bool isOn) {
  SettingsStore& settings = engine().settings();
  const int32_t old = settings.getInt(SOUND_PREFERENCE_KEY, SOUND_ON);
  const int32_t value = isOn ? SOUND_ON : SOUND_OFF;
  settings.setInt(SOUND_PREFERENCE_KEY, value);
  sfxSource->setMute(!isOn);
  if (specialSfxSource) specialSfxSource->setMute(!isOn);
  Event<bool>& changed = engine().globals<Statics>().soundStatusChanged;
  if (old != value && !changed.empty()) changed.raise(isOn);
}

void SoundManager::ToggleMusic() {
  if (IsMusicOff()) {
    SetMusicOn(true);
    if (musicState == PlayingState::Paused) ResumeMusic();
  } else {
    SetMusicOn(false);
    if (musicState == PlayingState::Playing) PauseMusic();
  }
}

void SoundManager::ToggleSound() {
  SetSoundOn(IsSoundOff());
}

void SoundManager::reflect(TypeBuilder<SoundManager>& t) {
  t.field("maxSimultaneousSounds", &SoundManager::maxSimultaneousSounds)
      .field("background", &SoundManager::background)
      .field("win", &SoundManager::win)
      .field("button", &SoundManager::button)
      .field("coin", &SoundManager::coin)
      .field("gameOver", &SoundManager::gameOver)
      .field("tick", &SoundManager::tick)
      .field("rewarded", &SoundManager::rewarded)
      .field("unlock", &SoundManager::unlock)
      .field("swipe", &SoundManager::swipe)
      .field("bgmSource", &SoundManager::bgmSource)
      .required()
      .field("sfxSource", &SoundManager::sfxSource)
      .required()
      .field("specialSfxSource", &SoundManager::specialSfxSource)
      .state("musicState", &SoundManager::musicState);
  // Scene bindings: menu buttons and animation events.
  t.op("PauseMusic", &SoundManager::PauseMusic)
      .op("ResumeMusic", &SoundManager::ResumeMusic)
      .op("StopMusic", &SoundManager::StopMusic)
      .op("SetMusicOn", &SoundManager::SetMusicOn)
      .op("SetSoundOn", &SoundManager::SetSoundOn)
      .op("ToggleMusic", &SoundManager::ToggleMusic)
      .op("ToggleSound", &SoundManager::ToggleSound);
  t.statics("Instance", &SoundManager::Instance)
      .statics("MusicStatusChanged", &SoundManager::MusicStatusChanged)
      .statics("SoundStatusChanged", &SoundManager::SoundStatusChanged);
}

}  // namespace swell
