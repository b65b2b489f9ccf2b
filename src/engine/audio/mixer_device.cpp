#include "engine/audio/mixer_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include "engine/audio/audio_clip.h"

namespace swell {

namespace {
// SDL_mixer's channels and chunks are process-wide: a second open would share them.
bool g_deviceInUse = false;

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
  Mix_HaltChannel(-1);
  for (auto& [clip, chunk] : chunks_)
    if (chunk) Mix_FreeChunk(chunk);
  chunks_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
  g_deviceInUse = false;
}

bool MixerDevice::probeWav(const std::string& file, double& seconds, int& frequency, int& channels,
                           std::string& error) {
  SDL_AudioSpec format;
  Uint8* buffer = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &format, &buffer, &bytes)) {
    error = SDL_GetError();
    return false;
  }
  SDL_FreeWAV(buffer);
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
  chunks_.emplace(&clip, chunk);
  return chunk;
}

bool MixerDevice::play(int channel, const AudioClip& clip, bool loop, float gain,
                       std::string& error) {
  if (!open_) return true;
  Mix_Chunk* chunk = chunkFor(clip, error);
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
bool MixerDevice::playing(int channel) const {
  return open_ && Mix_Playing(channel) != 0;
}

}  // namespace swell
