// The sound device through SDL_mixer: the only file that talks to SDL's audio.
//
// It mirrors the mixer's account channel for channel (channel i here is channel i there) and
// turns clips into SDL_mixer chunks on their first play. SDL_mixer is one per process, so only
// one device is open at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/util/noncopyable.h"

struct Mix_Chunk;

namespace swell {

class AudioClip;

class MixerDevice : NonCopyable {
 public:
  MixerDevice() = default;
  ~MixerDevice();

  /// Opens the default output with `channels` mixer channels; false with the reason in `error`.
  bool open(int channels, std::string& error);
  void close();
  bool isOpen() const { return open_; }

  /// Reads a WAV file's format and duration (no device needed); false with the reason.
  static bool probeWav(const std::string& file, double& seconds, int& frequency, int& channels,
                       std::string& error);
  /// The same for a WAV file's bytes already in memory.
  static bool probeWavBytes(const void* data, size_t size, double& seconds, int& frequency,
                            int& channels, std::string& error);

  /// Plays the clip on the channel from its start, replacing what the channel played. False when
  /// SDL_mixer cannot take the clip; `error` holds the reason the first time only, so a broken
  /// clip is reported once.
  /// A pitch other than 1 plays a copy of the clip resampled to it, made on its first use; pitches
  /// are taken to the nearest hundredth, so a pitch that glides makes a few hundred copies at most.
  bool play(int channel, const AudioClip& clip, bool loop, float gain, float pitch,
            std::string& error);
  /// Gain in 0..1.
  void setGain(int channel, float gain);
  void pause(int channel);
  void resume(int channel);
  void halt(int channel);
  bool playing(int channel) const;

 private:
  Mix_Chunk* chunkFor(const AudioClip& clip, std::string& error);
  Mix_Chunk* pitchedChunk(const AudioClip& clip, int hundredths, std::string& error);

  // Clips live as long as the mixer's cache, which outlives the device, so their addresses are
  // stable keys.
  std::unordered_map<const AudioClip*, Mix_Chunk*> chunks_;
  struct Pitched {
    Mix_Chunk* chunk = nullptr;
    std::vector<uint8_t> samples;  // the chunk's own, which SDL_mixer does not free
  };
  std::map<std::pair<const AudioClip*, int>, Pitched> pitched_;
  bool open_ = false;
};

}  // namespace swell
