/*
 * Keeps an account of the sounds playing, advanced by frame time, and mirrors it on a sound device
 * when one is open. A play takes a slot of channels_, whose number is also its device channel, in
 * start; frameEnd adds the time passed, and release frees the slot when the play ends, is stopped
 * or gives way. Since the account does not wait on the device, plays begin and end the same way
 * without one. Clips are loaded once and kept by path.
 */
#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/audio/audio_source.h"
#include "engine/audio/mixer_device.h"
#include "engine/data/assets.h"

namespace swell {

namespace fs = std::filesystem;

namespace {
// Frame durations are sums of doubles; a 0.1 s clip at 60 frames per second ends after six
// frames, not seven.
constexpr double kTimeSlack = 1e-6;
}  // namespace

AudioMixer::AudioMixer(Engine& engine)
    : engine_(engine), device_(std::make_unique<MixerDevice>()) {}

AudioMixer::~AudioMixer() {
  device_.reset();  // its chunks are keyed by the clips of the cache
}

AudioMixer& AudioMixer::of(Engine& engine) {
  if (auto* m = engine.system<AudioMixer>()) return *m;
  auto m = std::make_unique<AudioMixer>(engine);
  AudioMixer& ref = *m;
  engine.addSystem(std::move(m));
  return ref;
}

// ---- clips ----

AudioClipRef AudioMixer::clip(std::string_view path) {
  // The first lookup spares normalising a path that is already in that form. Otherwise
  // "sounds/./bell.wav" becomes "sounds/bell.wav", so both spellings share one clip.
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  std::string key = fs::path(path).lexically_normal().generic_string();
  if (auto it = clips_.find(key); it != clips_.end()) return it->second;
  return loadClip(key);
}

AudioClipRef AudioMixer::loadClip(const std::string& key) {
  Assets& assets = engine_.assets();
  auto clip = std::make_shared<AudioClip>(key, assets.displayName(key));
  std::string why;
  fs::path full;
  std::error_code ec;
  if (!assets.resolve(key, full, why)) {
    engine_.log(clip->displayName() + ": " + why + "; it plays as silence");
  } else if (!fs::is_regular_file(full, ec)) {
    clip->file_ = full;
    engine_.log(clip->displayName() + ": no such file; it plays as silence");
  } else {
    clip->file_ = full;
    if (MixerDevice::probeWav(full.string(), clip->length_, clip->frequency_, clip->channels_, why))
      clip->loaded_ = true;
    else
      engine_.log(clip->displayName() + ": cannot be read as a WAV sound (" + why +
                  "); it plays as silence");
  }
  // Clips that failed to load are cached too, so the fault is logged once and not at each use.
  clips_.emplace(key, clip);
  return clip;
}

// ---- device ----

bool AudioMixer::openDevice() {
  if (device_->isOpen()) return true;
  std::string error;
  if (!device_->open(kChannels, error)) {
    engine_.log("No sound device (" + error + "); the game runs silent");
    return false;
  }
  // What already sounds in the account (music that began with the scene) starts on the device,
  // from its beginning: SDL_mixer cannot start a chunk part-way.
  for (auto [v, s] : channels_) {
    // A one-shot begun earlier is not started late on the device; it runs out in the account
    // alone.
    if (s.oneShot) continue;
    std::string err;
    int ch = int(v.slot);
    if (device_->play(ch, *s.clip, s.loop, gainOf(s), s.pitch, err) && s.paused) device_->pause(ch);
  }
  return true;
}

bool AudioMixer::deviceChannelPlaying(int index) const {
  return device_->playing(index);
}

// ---- channels ----

AudioMixer::ChannelState AudioMixer::channel(int index) const {
  ChannelState out;
  Voice v = index < 0 ? Voice{} : channels_.handleAt(uint32_t(index));
  const Channel* s = channels_.get(v);
  if (!s) return out;
  out.source = s->source;
  out.clip = s->clip.get();
  out.oneShot = s->oneShot;
  out.loop = s->loop;
  out.paused = s->paused;
  out.gain = gainOf(*s);
  out.pitch = s->pitch;
  out.position = position(v);
  return out;
}

// Volume and mute are read from the source at each call, while the scale was given at start:
// volume 0.5 with scale 0.5 gives 0.25.
float AudioMixer::gainOf(const Channel& s) const {
  return s.source->mute() ? 0.0f : s.source->volume() * s.scale;
}

// One-shots form a doubly linked list of slot numbers from oldest to newest, with -1 for no
// neighbour. Taking 5 out of 3, 5, 7 sets the newer of 3 to 7 and the older of 7 to 3; at an end
// of the list, oldestOneShot_ or newestOneShot_ moves instead.
void AudioMixer::unlinkOneShot(int ch) {
  Channel& s = *channels_.atSlot(uint32_t(ch));
  if (s.older >= 0)
    channels_.atSlot(uint32_t(s.older))->newer = s.newer;
  else
    oldestOneShot_ = s.newer;
  if (s.newer >= 0)
    channels_.atSlot(uint32_t(s.newer))->older = s.older;
  else
    newestOneShot_ = s.older;
  s.older = s.newer = -1;
}

void AudioMixer::release(Voice v, bool haltDevice) {
  const Channel* s = channels_.get(v);
  if (!s) return;
  // Unlinking comes before the erase because it reads the neighbours from the slot.
  if (s->oneShot) unlinkOneShot(int(v.slot));
  channels_.erase(v);
  if (haltDevice) device_->halt(int(v.slot));
}

AudioMixer::Voice AudioMixer::start(const AudioSource& source, const AudioClipRef& clip, bool loop,
                                    float volumeScale, bool oneShot) {
  // A silent clip takes no channel: there is nothing to hear and nothing to end.
  if (!clip || !clip->loaded() || clip->length() <= 0.0) return {};
  if (channels_.full()) {
    // Every channel is busy: the oldest one-shot gives way. A source's own clip never does.
    if (oldestOneShot_ < 0) return {};
    release(channels_.handleAt(uint32_t(oldestOneShot_)), true);
  }
  Voice v = channels_.insert();
  int ch = int(v.slot);
  Channel& s = channels_.at(v);
  s.source = &source;
  s.clip = clip;
  s.scale = volumeScale;
  s.pitch = source.pitch();
  s.oneShot = oneShot;
  s.loop = loop;
  if (oneShot) {
    // The links are int8_t, so slot numbers must stay at 127 or below.
    s.older = int8_t(newestOneShot_);
    if (newestOneShot_ >= 0)
      channels_.atSlot(uint32_t(newestOneShot_))->newer = int8_t(ch);
    else
      oldestOneShot_ = ch;
    newestOneShot_ = ch;
  }
  if (device_->isOpen()) {
    std::string error;
    // A play the device refuses keeps its channel and still ends on time in the account.
    if (!device_->play(ch, *clip, loop, gainOf(s), s.pitch, error) && !error.empty())
      engine_.log(clip->displayName() + ": the sound device cannot play it (" + error + ")");
  }
  return v;
}

bool AudioMixer::active(Voice v) const {
  return channels_.contains(v);
}

bool AudioMixer::paused(Voice v) const {
  const Channel* s = channels_.get(v);
  return s && s->paused;
}

void AudioMixer::pause(Voice v) {
  Channel* s = channels_.get(v);
  if (!s || s->paused) return;
  s->paused = true;
  device_->pause(int(v.slot));
}

void AudioMixer::resume(Voice v) {
  Channel* s = channels_.get(v);
  if (!s || !s->paused) return;
  s->paused = false;
  device_->resume(int(v.slot));
}

void AudioMixer::stop(Voice v) {
  release(v, true);
}

double AudioMixer::position(Voice v) const {
  const Channel* s = channels_.get(v);
  if (!s) return 0.0;
  // The played time of a loop keeps growing, so 5 s into a 2 s clip gives position 1. The divisor
  // is above 0 because start takes no clip without length.
  return s->loop ? std::fmod(s->played, s->clip->length()) : s->played;
}

void AudioMixer::stopAll(const AudioSource& source) {
  // A source can hold several channels, so the loop does not stop at the first. It releases the
  // entry it stands on, which iteration over channels_ must allow; frameEnd relies on the same.
  for (auto [v, s] : channels_)
    if (s.source == &source) release(v, true);
}

void AudioMixer::refreshGain(const AudioSource& source) {
  if (!device_->isOpen()) return;
  for (auto [v, s] : channels_)
    if (s.source == &source) device_->setGain(int(v.slot), gainOf(s));
}

bool AudioMixer::recording() const {
  return engine_.recording();
}

void AudioMixer::record(nlohmann::json entry) {
  if (!recording()) return;
  // The trace is fetched at the first entry and its pointer kept, so it must stay at that address.
  if (!trace_) trace_ = &engine_.trace("sounds");
  trace_->push_back(std::move(entry));
}

void AudioMixer::frameEnd() {
  // Sound runs on real time: a paused game (time scale 0) still hears its music.
  const double dt = engine_.time().unscaledDeltaTime;
  for (auto [v, s] : channels_) {
    if (s.paused) continue;
    // Counts seconds of clip, not of real time: at pitch 2, half a second of frames adds 1.
    s.played += dt * double(s.pitch);
    // The device ends the same play by itself; halting it here could clip its last samples.
    if (!s.loop && s.played + kTimeSlack >= s.clip->length()) release(v, false);
  }
}

}  // namespace swell
