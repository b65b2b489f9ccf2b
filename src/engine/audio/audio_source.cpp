#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/engine.h"
#include "engine/objects/scene_object.h"

namespace swell {

namespace {
nlohmann::json clipName(const AudioClipRef& clip) {
  return clip ? nlohmann::json(clip->path()) : nlohmann::json(nullptr);
}
// As dumps write floats: the shortest digits that read back as the same float; null if not finite.
nlohmann::json traceNumber(float v) {
  Json n = jsonNumber(v);
  return n.is_null() ? nlohmann::json(nullptr) : nlohmann::json(n.get<double>());
}
}  // namespace

AudioMixer& AudioSource::mixer() {
  if (!mixer_) mixer_ = &AudioMixer::of(engine());
  return *mixer_;
}

void AudioSource::setVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (mixer_) mixer_->refreshGain(*this);
}

void AudioSource::setMute(bool mute) {
  mute_ = mute;
  if (mixer_) mixer_->refreshGain(*this);
}

void AudioSource::setPitch(float pitch) {
  constexpr float kLowest = 0.25f, kHighest = 4.0f;
  pitch_ = std::isfinite(pitch) ? std::clamp(pitch, kLowest, kHighest) : 1.0f;
}

bool AudioSource::canPlay(const char* what) {
  if (isActiveAndEnabled()) return true;
  // As for routines: nothing would ever end a play of a source that is not running.
  log("AudioSource of " + object().path() + " did not " + what +
      ": the object is inactive or the AudioSource is disabled");
  return false;
}

void AudioSource::play() {
  if (!canPlay("play")) return;
  AudioMixer& m = mixer();
  m.stop(voice_);
  voice_ = m.start(*this, clip_, loop_, 1.0f, false);
  recordOperation("play");
}

void AudioSource::pause() {
  mixer().pause(voice_);
  recordOperation("pause");
}

void AudioSource::resume() {
  mixer().resume(voice_);
  recordOperation("resume");
}

void AudioSource::stop() {
  mixer().stop(voice_);
  voice_ = {};
  recordOperation("stop");
}

bool AudioSource::isPlaying() const {
  return mixer_ && mixer_->active(voice_) && !mixer_->paused(voice_);
}

bool AudioSource::isPaused() const {
  return mixer_ && mixer_->paused(voice_);
}

double AudioSource::time() const {
  return mixer_ ? mixer_->position(voice_) : 0.0;
}

void AudioSource::playOneShot(const AudioClipRef& clip, float volumeScale) {
  if (!canPlay("play a one-shot")) return;
  AudioMixer& m = mixer();
  m.start(*this, clip, false, volumeScale, true);
  if (!m.recording()) return;
  nlohmann::json entry = {{"frame", engine().time().frameCount},
                          {"clip", clipName(clip)},
                          {"volumeScale", traceNumber(volumeScale)},
                          {"source", object().name()},
                          {"muted", mute_}};
  // Only a bent pitch is written, so the traces of plays at the clip's own pitch stay as they were.
  if (pitch_ != 1.0f) entry["pitch"] = traceNumber(pitch_);
  m.record(std::move(entry));
}

void AudioSource::recordOperation(const char* op) {
  AudioMixer& m = mixer();
  if (!m.recording()) return;
  nlohmann::json entry = {{"frame", engine().time().frameCount},
                          {"op", op},
                          {"clip", clipName(clip_)},
                          {"source", object().name()},
                          {"muted", mute_}};
  if (std::string_view(op) == "play") entry["loop"] = loop_;
  m.record(std::move(entry));
}

void AudioSource::onCreate() {
  mixer_ = &AudioMixer::of(engine());
}

void AudioSource::onEnable() {
  // The first time waits for onStart, once the whole scene exists: a sound manager created
  // beside the music has muted it by then if the player wants silence, so nothing is heard.
  if (playOnAwake_ && started()) play();
}

void AudioSource::onStart() {
  if (playOnAwake_) play();
}

void AudioSource::onDisable() {
  mixer().stopAll(*this);
  voice_ = {};
}

void AudioSource::onDestroy() {
  mixer().stopAll(*this);
}

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
  t.property("clip", &AudioSource::clip, &AudioSource::setClip)
      .property("loop", &AudioSource::loop, &AudioSource::setLoop)
      .property("volume", &AudioSource::volume, &AudioSource::setVolume)
      .property("mute", &AudioSource::mute, &AudioSource::setMute)
      .property("pitch", &AudioSource::pitch, &AudioSource::setPitch)
      .property("playOnAwake", &AudioSource::playOnAwake, &AudioSource::setPlayOnAwake)
      // Playback state, for dumps only.
      .state("isPlaying", &AudioSource::isPlaying)
      .state("isPaused", &AudioSource::isPaused)
      .state("time", [](const AudioSource& s) { return float(s.time()); });
}

}  // namespace swell
