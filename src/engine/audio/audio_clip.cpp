#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cctype>

#include "engine/audio/audio_mixer.h"
#include "engine/frame/engine.h"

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
  std::string path;
  if (!readAssetPath(j, ctx, "a clip path (\"sounds/name.wav\")", path)) {
    v.reset();
    return;
  }
  // Only WAV is read; another kind of file here is a slip in the level data, not a missing sound.
  if (!hasWavExtension(path)) ctx.fail("a clip is a WAV file (.wav), not \"" + path + "\"");
  v = AudioMixer::of(ctx.engine()).clip(path);
}

Json Codec<AudioClipRef>::schema(SchemaContext& s) {
  Json clip = assetPathSchema("a WAV file, by its path relative to the assets root");
  clip["pattern"] = "\\.[Ww][Aa][Vv]$";
  return s.define("audioClipPath", clip);
}

Json Codec<AudioClipRef>::write(const AudioClipRef& v, WriteContext&) {
  if (!v) return nullptr;
  return v->path();
}

}  // namespace swell
