/*
 * Loads one JSON file whole on construction, then serves checks that throw AnimationFileError at
 * the first fault. Callers push and pop tokens as they descend, so a failed check reports the
 * place held at that moment. Requests for scene objects and templates are refused.
 */
#include "engine/animation/animation_file.h"

#include "engine/data/assets.h"
#include "engine/frame/engine.h"
#include "engine/reflection/value_codecs.h"

namespace swell {

namespace fs = std::filesystem;

AnimationFileReader::AnimationFileReader(Engine& engine, const std::string& path)
    : engine_(engine), path_(path), displayName_(engine.assets().displayName(path)) {
  fs::path full;
  std::string why;
  // Neither message gets a JSON pointer: no value is being read yet.
  if (!engine.assets().resolve(path, full, why)) throw AnimationFileError(why);
  if (!readJsonFile(full, displayName_, root_, why)) throw AnimationFileError(why);
}

std::string AnimationFileReader::pointer() const {
  return jsonPointer(pointer_);
}

void AnimationFileReader::fail(const std::string& message) {
  throw AnimationFileError(displayName_ + ": " + pointer() + ": " + message);
}

SceneObject* AnimationFileReader::resolveObject(const Json&) {
  throw AnimationFileError(displayName_ + ": " + pointer() +
                           ": an animation file cannot refer to an object");
}

TemplateRef AnimationFileReader::loadTemplate(const std::string&) {
  throw AnimationFileError(displayName_ + ": " + pointer() +
                           ": an animation file cannot name a template");
}

// The resolved location serves only as a check. What comes back is the given path, normalized:
// "clips/../models/a.json" becomes "models/a.json".
std::string AnimationFileReader::assetPath(const std::string& path) {
  fs::path out;
  std::string why;
  if (!engine_.assets().resolve(path, out, why)) fail(why);
  return fs::path(path).lexically_normal().generic_string();
}

void AnimationFileReader::expectObject(const Json& j, std::span<const std::string_view> allowed) {
  if (!j.is_object()) fail("expected an object, got " + jsonKindName(j));
  checkKeys(*this, j, allowed);
}

void AnimationFileReader::expectArray(const Json& j) {
  if (!j.is_array()) fail("expected an array, got " + jsonKindName(j));
}

// No token is pushed for the key, so a "path" missing while at /tracks/2 is reported at /tracks/2.
// The result refers into `j`, which must outlive it.
const Json& AnimationFileReader::require(const Json& j, const char* key) {
  if (!j.contains(key)) fail(std::string("\"") + key + "\" is missing");
  return j[key];
}

}  // namespace swell
