// Strict reading of the animation files (controllers and clips). The reader keeps the JSON
// pointer of the value being read, so that every error names the file and the place in it the
// way level data does, and it is a ReadContext, so the value codecs of level data read the
// numbers, flags and names with the same checks and the same words.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflection/type_builder.h"

namespace swell {

/// The first error found in an animation file: "assets/animations/walk.json: /tracks/2: ...".
struct AnimationFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AnimationFileReader : public ReadContext {
 public:
  /// Reads and parses the file at `path` (relative to the assets root, already checked);
  /// throws AnimationFileError when it cannot be read or is not strict JSON.
  AnimationFileReader(Engine& engine, const std::string& path);

  /// The whole file.
  const Json& root() const { return root_; }
  /// The path that names the file, relative to the assets root.
  const std::string& path() const { return path_; }
  /// How messages name the file: "assets/animations/walk.json".
  const std::string& displayName() const { return displayName_; }
  /// The JSON pointer of the value being read ("/tracks/2/euler").
  std::string pointer() const;

  /// Throws AnimationFileError at the current place.
  [[noreturn]] void fail(const std::string& message) override;
  void push(const std::string& token) override { pointer_.push_back(token); }
  void pop() override { pointer_.pop_back(); }
  /// Animation files hold no objects: always fails.
  SceneObject* resolveObject(const Json& ref) override;
  /// Animation files name no templates: always fails.
  TemplateRef loadTemplate(const std::string& path) override;
  std::string assetPath(const std::string& path) override;
  Engine& engine() override { return engine_; }

  /// Fails unless `j` is an object whose keys are all among `allowed`.
  void expectObject(const Json& j, std::span<const std::string_view> allowed);
  /// Fails unless `j` is an array.
  void expectArray(const Json& j);
  /// Reads `j[key]` at its place with the codec of V; false (and `out` untouched) when absent.
  template <class V>
  bool read(const Json& j, const char* key, V& out) {
    if (!j.contains(key)) return false;
    PointerScope s(*this, key);
    Codec<V>::read(out, j[key], *this);
    return true;
  }
  /// `j[key]`, failing when the key is missing.
  const Json& require(const Json& j, const char* key);

 private:
  Engine& engine_;
  std::string path_;
  std::string displayName_;
  Json root_;
  std::vector<std::string> pointer_;
};

}  // namespace swell
