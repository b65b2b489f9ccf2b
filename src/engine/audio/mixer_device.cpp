/*
 * Plays clips on SDL_mixer channels and measures WAV data without needing a device. A play finds
 * or loads the clip's chunk, swaps it for a resampled copy when the pitch calls for one, sets the
 * channel's volume and then starts it. Both kinds of chunk stay cached until close. While the
 * device is closed, the channel calls do nothing.
 */
#include "engine/audio/mixer_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/audio_clip.h"

namespace swell {

namespace {
// SDL_mixer's channels and chunks are process-wide: a second open would share them.
bool g_deviceInUse = false;

// Maps a gain to SDL_mixer's 0 to 128 scale, rounding to nearest: 0.3 gives 38.4 + 0.5, cut to 38.
// The result is never negative, which matters because Mix_Volume takes a negative volume as a
// query and changes nothing.
int mixVolume(float gain) {
  if (!(gain > 0.0f)) return 0;  // NaN too
  return int(std::clamp(gain, 0.0f, 1.0f) * float(MIX_MAX_VOLUME) + 0.5f);
}
}  // namespace

MixerDevice::~MixerDevice() {
  close();
}

bool MixerDevice::open(int channels, std::string& error) {
  if (open_) return true;
  if (g_deviceInUse) {
    error = "another engine of this program holds the sound device";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // 1024 frames at 48 kHz is about 21 ms of latency: short enough for a beam that hums as the
  // finger goes down.
  if (Mix_OpenAudio(48000, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    error = Mix_GetError();
    // Balances the SDL_InitSubSystem above, since close does nothing while open_ is false.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(channels);
  open_ = true;
  g_deviceInUse = true;
  return true;
}

void MixerDevice::close() {
  if (!open_) return;
  // Stops all channels first, so none is still reading the chunks or sample vectors released
  // below.
  Mix_HaltChannel(-1);
  for (auto& [clip, chunk] : chunks_)
    if (chunk) Mix_FreeChunk(chunk);
  chunks_.clear();
  for (auto& [key, p] : pitched_)
    if (p.chunk) Mix_FreeChunk(p.chunk);
  pitched_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
  g_deviceInUse = false;
}

namespace {
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

/// SDL allocates what a chunk's header claims before it reads it, so a few broken bytes could ask
/// for gigabytes: refuses a chunk that claims more than the file holds.
bool chunksFit(const unsigned char* data, size_t size, std::string& error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  // Each chunk is an 8-byte header and its data, padded to an even length: one at 12 claiming 5
  // bytes puts the next at 12 + 8 + 5 + 1 = 26.
  for (size_t at = 12; size - at >= 8;) {
    const uint32_t length = le32(data + at + 4);
    if (length > size - at - 8) {
      error = "the \"" + std::string(reinterpret_cast<const char*>(data + at), 4) +
              "\" chunk at byte " + std::to_string(at) + " claims " + std::to_string(length) +
              " bytes, past the end of the file";
      return false;
    }
    at += 8 + size_t(length) + (length & 1u);
    // The last pad byte may be absent, leaving `at` one past size; without this break the unsigned
    // size - at would wrap around to a huge number.
    if (at > size) break;
  }
  return true;
}
}  // namespace

bool MixerDevice::probeWav(const std::string& file, double& seconds, int& frequency, int& channels,
                           std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = "cannot be read";
    return false;
  }
  return probeWavBytes(bytes.data(), bytes.size(), seconds, frequency, channels, error);
}

bool MixerDevice::probeWavBytes(const void* data, size_t size, double& seconds, int& frequency,
                                int& channels, std::string& error) {
  if (size > size_t(INT32_MAX)) {
    error = "the sound is larger than 2 GB";
    return false;
  }
  if (!chunksFit(static_cast<const unsigned char*>(data), size, error)) return false;
  SDL_AudioSpec format;
  Uint8* buffer = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(data, int(size)), 1, &format, &buffer, &bytes)) {
    error = SDL_GetError();
    return false;
  }
  SDL_FreeWAV(buffer);
  // 16-bit stereo takes 4 bytes per frame, so 192000 decoded bytes at 48000 Hz are 48000 frames,
  // or 1 second.
  const Uint32 frameBytes = Uint32(SDL_AUDIO_BITSIZE(format.format) / 8) * format.channels;
  frequency = format.freq;
  channels = format.channels;
  seconds = frameBytes && format.freq > 0 ? double(bytes / frameBytes) / double(format.freq) : 0.0;
  return true;
}

Mix_Chunk* MixerDevice::chunkFor(const AudioClip& clip, std::string& error) {
  auto it = chunks_.find(&clip);
  if (it != chunks_.end()) return it->second;
  // Decoded again here rather than kept from the first read: SDL_mixer converts to the device's
  // format as it loads, and without a device there is nothing to convert to.
  Mix_Chunk* chunk = Mix_LoadWAV(clip.file().c_str());
  if (!chunk) error = Mix_GetError();
  // A failed load is cached as null too, so later calls return null from the lookup above without
  // touching the file or `error`.
  chunks_.emplace(&clip, chunk);
  return chunk;
}

Mix_Chunk* MixerDevice::pitchedChunk(const AudioClip& clip, int hundredths, std::string& error) {
  Mix_Chunk* plain = chunkFor(clip, error);
  if (!plain || hundredths == 100) return plain;
  auto key = std::make_pair(&clip, hundredths);
  if (auto it = pitched_.find(key); it != pitched_.end()) return it->second.chunk;
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  // The device's format is 16-bit; any other plays at the clip's own pitch.
  if (format != AUDIO_S16SYS || channels <= 0) return plain;
  const auto* in = reinterpret_cast<const int16_t*>(plain->abuf);
  const size_t frames = plain->alen / (sizeof(int16_t) * size_t(channels));
  const double step = double(hundredths) / 100.0;
  // Positions run from 0 up to the last input frame: 5 frames at step 2 give 4 / 2 + 1 = 3 output
  // frames, read at 0, 2 and 4.
  const size_t outFrames = frames ? size_t(double(frames - 1) / step) + 1 : 0;
  Pitched& p = pitched_[key];
  // The chunk made below points into this vector instead of copying it, so the vector must not be
  // resized afterwards. Map entries keep their place as more pitches are added.
  p.samples.resize(outFrames * size_t(channels) * sizeof(int16_t));
  auto* out = reinterpret_cast<int16_t*>(p.samples.data());
  for (size_t f = 0; f < outFrames; ++f) {
    double at = double(f) * step;
    // Blends two neighbouring input frames: at step 0.5, output frame 1 falls halfway between
    // frames 0 and 1. On the last frame j stays equal to i, so nothing is read past the end.
    size_t i = std::min(size_t(at), frames - 1), j = std::min(i + 1, frames - 1);
    float w = float(at - double(i));
    for (int c = 0; c < channels; ++c) {
      float a = in[i * size_t(channels) + size_t(c)], b = in[j * size_t(channels) + size_t(c)];
      out[f * size_t(channels) + size_t(c)] = int16_t(std::lround(a + (b - a) * w));
    }
  }
  p.chunk = Mix_QuickLoad_RAW(p.samples.data(), Uint32(p.samples.size()));
  if (!p.chunk) return plain;
  return p.chunk;
}

bool MixerDevice::play(int channel, const AudioClip& clip, bool loop, float gain, float pitch,
                       std::string& error) {
  // A closed device does not count as a failure: the caller gets true and `error` is left alone.
  if (!open_) return true;
  int hundredths = std::isfinite(pitch) ? int(std::lround(double(pitch) * 100.0)) : 100;
  Mix_Chunk* chunk = pitchedChunk(clip, std::clamp(hundredths, 25, 400), error);
  if (!chunk) return false;
  Mix_Volume(channel, mixVolume(gain));
  if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
    error = Mix_GetError();
    return false;
  }
  return true;
}

void MixerDevice::setGain(int channel, float gain) {
  if (open_) Mix_Volume(channel, mixVolume(gain));
}
void MixerDevice::pause(int channel) {
  if (open_) Mix_Pause(channel);
}
void MixerDevice::resume(int channel) {
  if (open_) Mix_Resume(channel);
}
void MixerDevice::halt(int channel) {
  if (open_) Mix_HaltChannel(channel);
}
// Mix_Playing counts a paused channel as playing too.
bool MixerDevice::playing(int channel) const {
  return open_ && Mix_Playing(channel) != 0;
}

}  // namespace swell
