// A sound asset: one WAV file under the assets root, as level data names it
// ("sounds/bell.wav").
//
// Clips are loaded once per engine by the mixer (AudioMixer::clip) and shared by every record and
// source that names the same file. A file that is missing or cannot be read as WAV still gives a
// clip: it names its file, logged once when it was loaded, and plays as silence. So a broken sound
// never stops a level from loading or a component from running.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/reflection/registry.h"

namespace swell {

class AudioClip {
 public:
  AudioClip(std::string path, std::string displayName) noexcept
      : path_(std::move(path)), displayName_(std::move(displayName)) {}

  /// The path that names it, relative to the assets root: "sounds/bell.wav".
  const std::string& path() const { return path_; }
  /// How messages name it: "assets/sounds/bell.wav".
  const std::string& displayName() const { return displayName_; }
  /// Where it was read from on disk.
  const std::filesystem::path& file() const { return file_; }
  /// False when the file could not be read: the clip plays as silence.
  bool loaded() const { return loaded_; }
  /// Duration in seconds of real time; 0 for a clip that did not load.
  double length() const { return length_; }
  /// Sample rate and channel count of the file (0 when it did not load).
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }

 private:
  friend class AudioMixer;
  std::string path_;
  std::string displayName_;
  std::filesystem::path file_;
  bool loaded_ = false;
  double length_ = 0.0;
  int frequency_ = 0;
  int channels_ = 0;
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

/// A clip in level data: a path relative to the assets root, or null for none. The file is loaded
/// while the level data is read, into the cache of the running engine (Engine::current()), which
/// is the one loading it: level data is only read on the engine's own thread.
template <>
struct Codec<AudioClipRef> {
  static void read(AudioClipRef& v, const Json& j, ReadContext& ctx);
  static Json write(const AudioClipRef& v, WriteContext&);
  static Json schema(SchemaContext& s);
};

}  // namespace swell
