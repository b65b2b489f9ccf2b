#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cctype>

#include "engine/audio/audio_mixer.h"
#include "engine/engine.h"

namespace swell {

namespace {
bool hasWavExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".wav";
}
}  // namespace

void Codec<AudioClipRef>::read(AudioClipRef& v, const Json& j, ReadContext& ctx) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_string())
    ctx.fail("expected a clip path (\"sounds/name.wav\"), got " + jsonKindName(j));
  std::string path = ctx.assetPath(j.get<std::string>());
  // Only WAV is read; another kind of file here is a slip in the level data, not a missing sound.
  if (!hasWavExtension(path)) ctx.fail("a clip is a WAV file (.wav), not \"" + path + "\"");
  v = AudioMixer::of(ctx.engine()).clip(path);
}

Json Codec<AudioClipRef>::write(const AudioClipRef& v, WriteContext&) {
  if (!v) return nullptr;
  return v->path();
}

}  // namespace swell
