// The audio system: 64 mixer channels, the cache of loaded clips, the record of plays, and the
// sound device.
//
// The mixer keeps its own account of every channel (which source plays which clip, at what
// volume, how far along), advanced by the real duration of each frame. That account is what the
// game sees (AudioSource::isPlaying, dumps, the "sounds" trace), with or without a device, so a
// headless run behaves exactly like a run with speakers. When a device is open (the window build
// calls openDevice), every change is mirrored onto SDL_mixer's channel of the same number.
//
// Channels are shared by all sources. A source's own clip (music, a looping hum) holds its channel
// until it ends or is stopped; one-shot plays take free channels, and when none is free a new
// one-shot takes the channel of the oldest one-shot still sounding. The music is never cut for a
// sound effect.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/audio_clip.h"
#include "engine/frame/engine.h"
#include "engine/util/noncopyable.h"
#include "engine/util/slot_map.h"

namespace swell {

class AudioSource;
class MixerDevice;

class AudioMixer : public EngineSystem, NonCopyable {
 public:
  static constexpr int kChannels = 64;

  explicit AudioMixer(Engine& engine);
  ~AudioMixer() override;

  /// The engine's mixer (every engine has one; see installAudio).
  static AudioMixer& of(Engine& engine);

  /// The clip stored at `path` (relative to the assets root), loaded on first use and shared from
  /// then on. A file that cannot be read logs one line naming it and gives a silent clip.
  AudioClipRef clip(std::string_view path);

  /// Opens the sound device through SDL. When there is none (no sound card, a driver SDL cannot
  /// start, another engine of this process holding it) it logs one line and returns false, and the
  /// game goes on exactly the same, silently. swell-sim never calls it; tests only with SDL's dummy
  /// driver.
  bool openDevice();

  /// Whether plays and music operations are written to engine.trace("sounds"): while the engine
  /// records (EngineOptions::record).
  bool recording() const;

  /// Names a play on a channel (its slot); stays safe to use after the play ended (it then reads
  /// as ended).
  using Voice = Handle<AudioMixer>;

  /// What a channel is doing, for tests and diagnostics.
  struct ChannelState {
    const AudioSource* source = nullptr;  // null: the channel is free
    const AudioClip* clip = nullptr;
    bool oneShot = false;
    bool loop = false;
    bool paused = false;
    float gain = 0.0f;  // source volume x volume scale, 0 while muted
    float pitch = 1.0f;
    double position = 0.0;
  };
  ChannelState channel(int index) const;
  int busyChannels() const { return int(channels_.size()); }

  /// Whether SDL_mixer's channel of that number plays (false without a device).
  bool deviceChannelPlaying(int index) const;

  // ---- used by AudioSource ----

  /// Starts `clip` for `source` from the beginning; an empty Voice when the clip is silent or
  /// every channel holds a source's own clip.
  Voice start(const AudioSource& source, const AudioClipRef& clip, bool loop, float volumeScale,
              bool oneShot);
  bool active(Voice v) const;
  bool paused(Voice v) const;
  void pause(Voice v);
  void resume(Voice v);
  void stop(Voice v);
  /// Playback position of the voice in seconds (0 once it ended).
  double position(Voice v) const;
  /// Ends every voice of `source` (it is being disabled or destroyed).
  void stopAll(const AudioSource& source);
  /// Applies the source's current volume and mute to all of its voices.
  void refreshGain(const AudioSource& source);
  /// Appends a record to engine.trace("sounds") when recording.
  void record(nlohmann::json entry);

  /// Advances every sounding voice by the frame's real duration times its pitch and frees those
  /// that ended.
  void frameEnd() override;

 private:
  struct Channel {
    const AudioSource* source = nullptr;
    AudioClipRef clip;
    float scale = 1.0f;
    float pitch = 1.0f;  // the source's as the play started
    bool oneShot = false;
    bool loop = false;
    bool paused = false;
    double played = 0.0;
    // One-shots in the order they started, oldest first: the next to give way.
    int8_t older = -1;
    int8_t newer = -1;
  };

  float gainOf(const Channel& s) const;
  void release(Voice v, bool haltDevice);
  void unlinkOneShot(int channel);
  AudioClipRef loadClip(const std::string& key);

  Engine& engine_;
  // A play takes the channel the last ended play gave back; the first plays fill them from 0 up.
  SlotMap<Channel, AudioMixer> channels_{kChannels};
  int oldestOneShot_ = -1;
  int newestOneShot_ = -1;
  std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips_;
  std::unique_ptr<MixerDevice> device_;
  nlohmann::json* trace_ = nullptr;
};

}  // namespace swell
