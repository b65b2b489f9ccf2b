/*
 * Loads animation clips from JSON and samples their keys at a given time. Reading checks each
 * channel as it goes in, so that the sampling functions can rely on keys in time order and do no
 * checks of their own. A player's running time goes through wrap to become a time within the clip,
 * and sampleKeys then finds the two keys around it and blends them.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation_file.h"
#include "engine/reflection/value_codecs.h"

namespace swell {

namespace {

/// Reads `[[t, a, b, ...], ...]` with N values after each time into `out` through `make`.
template <size_t N, class Key, class Make>
void readKeys(AnimationFileReader& file, const Json& j, float length, const char* shape,
              std::vector<Key>& out, Make make) {
  file.expectArray(j);
  // A channel that is present has a key to hold at either end; between() takes front() and back()
  // without asking.
  if (j.empty()) file.fail("a channel needs at least one key");
  out.clear();
  for (size_t i = 0; i < j.size(); ++i) {
    PointerScope s(file, std::to_string(i));
    const Json& k = j[i];
    if (!k.is_array() || k.size() != N + 1)
      file.fail(std::string("expected a key ") + shape + ", got " + jsonKindName(k));
    // v[0] is the key's time and the rest are its values, in the order the shape text gives.
    float v[N + 1];
    for (size_t c = 0; c <= N; ++c) {
      PointerScope sc(file, std::to_string(c));
      Codec<float>::read(v[c], k[c], file);
    }
    if (v[0] < 0.0f || v[0] > length)
      file.fail("a key's time must lie within 0 and the clip's length");
    // Equal times are allowed and make a jump: with keys at 0, 1, 1 and 2, a time just under 1
    // blends towards the second key, while 1 itself starts from the third.
    if (!out.empty() && v[0] < out.back().time) file.fail("keys must be in time order");
    out.push_back(make(v));
  }
}

void readTrack(AnimationFileReader& file, const Json& j, float length, AnimationTrack& track) {
  file.expectObject(j, kClipTrackKeys);
  {
    PointerScope s(file, "path");
    Codec<std::string>::read(track.path, file.require(j, "path"), file);
  }
  auto vec3 = [](const float* v) { return Vec3Key{v[0], {v[1], v[2], v[3]}}; };
  if (j.contains("position")) {
    PointerScope s(file, "position");
    readKeys<3>(file, j["position"], length, "[t, x, y, z]", track.position, vec3);
  }
  if (j.contains("euler")) {
    PointerScope s(file, "euler");
    readKeys<3>(file, j["euler"], length, "[t, x, y, z] in degrees", track.rotation,
                [](const float* v) {
                  // Angles become quaternions here, once, so sampling takes the shorter way round:
                  // keys of 0 and 270 degrees about one axis turn 90 degrees backwards between
                  // them.
                  return QuatKey{v[0], fromEulerDegrees({v[1], v[2], v[3]})};
                });
  }
  if (j.contains("scale")) {
    PointerScope s(file, "scale");
    readKeys<3>(file, j["scale"], length, "[t, x, y, z]", track.scale, vec3);
  }
}

/// The keys around `t`: the last at or before it and the next after it (the same one at the
/// ends), and how far `t` is between them, 0 to 1.
template <class Key>
float between(const std::vector<Key>& keys, float t, const Key*& a, const Key*& b) {
  // Finds the first key strictly later than t. With keys at 0, 1 and 3 and t = 1.5, b is the key
  // at 3, a the one at 1, and the result is 0.25.
  auto next = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float time, const Key& k) { return time < k.time; });
  // Before the first key its value holds, as the last key's does after the end; a and b are then
  // the same key, so the fraction does not matter.
  if (next == keys.begin()) {
    a = b = &keys.front();
    return 0.0f;
  }
  if (next == keys.end()) {
    a = b = &keys.back();
    return 0.0f;
  }
  b = &*next;
  a = &*(next - 1);
  return (t - a->time) / (b->time - a->time);  // b is strictly later, by upper_bound
}

}  // namespace

std::shared_ptr<const AnimationClip> AnimationClip::read(AnimationFileReader& file) {
  auto clip = std::make_shared<AnimationClip>();
  clip->path = file.path();
  clip->displayName = file.displayName();
  const Json& j = file.root();
  file.expectObject(j, kClipKeys);
  {
    PointerScope s(file, "length");
    Codec<float>::read(clip->length, file.require(j, "length"), file);
    // Written as a negation so that NaN is refused as well. The length is read before the tracks,
    // curves and events because their times are checked against it, and wrap divides by it.
    if (!(clip->length > 0.0f)) file.fail("a clip's length must be above 0");
  }
  file.read(j, "loop", clip->loop);
  if (j.contains("tracks")) {
    PointerScope s(file, "tracks");
    const Json& list = j["tracks"];
    file.expectArray(list);
    // Sized once up front, so each track is filled in place.
    clip->tracks.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      PointerScope si(file, std::to_string(i));
      readTrack(file, list[i], clip->length, clip->tracks[i]);
    }
  }
  if (j.contains("curves")) {
    PointerScope s(file, "curves");
    const Json& curves = j["curves"];
    if (!curves.is_object()) file.fail("expected an object, got " + jsonKindName(curves));
    for (auto& [name, keys] : curves.items()) {
      PointerScope sn(file, name);
      AnimationCurve& c = clip->curves.emplace_back();
      c.name = name;
      readKeys<1>(file, keys, clip->length, "[t, value]", c.keys, [](const float* v) {
        return FloatKey{v[0], v[1]};
      });
    }
  }
  if (j.contains("events")) {
    PointerScope s(file, "events");
    const Json& list = j["events"];
    file.expectArray(list);
    for (size_t i = 0; i < list.size(); ++i) {
      PointerScope si(file, std::to_string(i));
      file.expectObject(list[i], kClipEventKeys);
      AnimationEvent& e = clip->events.emplace_back();
      // Keeps the event's place in the file, which the sort below would otherwise lose.
      e.index = i;
      {
        PointerScope st(file, "time");
        Codec<float>::read(e.time, file.require(list[i], "time"), file);
        if (e.time < 0.0f || e.time > clip->length)
          file.fail("an event's time must lie within 0 and the clip's length");
      }
      PointerScope sc(file, "call");
      Codec<std::string>::read(e.call, file.require(list[i], "call"), file);
      if (e.call.empty()) file.fail("an event needs the name of an operation to call");
    }
    // Stable, so events at the same time keep the order in which the file lists them.
    std::stable_sort(
        clip->events.begin(), clip->events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  }
  return clip;
}

double AnimationClip::wrap(double played) const {
  // With a length of 2, a played time of 5 gives 1 in a looping clip and 2 in one that stops at
  // its end. A looping clip played for exactly its length is back at 0.
  if (loop) return std::fmod(played, double(length));
  return std::min(played, double(length));
}

// The keys must not be empty, here and in the overloads below: a channel the file leaves out has
// an empty list, so callers need to test for that first.
Vec3 sampleKeys(const std::vector<Vec3Key>& keys, float t) {
  const Vec3Key *a, *b;
  float f = between(keys, t, a, b);
  return glm::mix(a->value, b->value, f);
}

Quat sampleKeys(const std::vector<QuatKey>& keys, float t) {
  const QuatKey *a, *b;
  float f = between(keys, t, a, b);
  return glm::slerp(a->value, b->value, f);
}

float sampleKeys(const std::vector<FloatKey>& keys, float t) {
  const FloatKey *a, *b;
  float f = between(keys, t, a, b);
  return a->value + (b->value - a->value) * f;
}

}  // namespace swell
