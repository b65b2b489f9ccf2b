// An animation clip (assets/animations/NAME.json): tracks of local position, rotation and scale
// by descendant path, float curves, and events that call an operation by name.
//
//   {"length": 1.0, "loop": true,
//    "tracks": [{"path": "Hips/Spine", "position": [[t, x, y, z], ...],
//                "euler": [[t, x, y, z], ...], "scale": [[t, x, y, z], ...]}],
//    "curves": {"Stride": [[t, v], ...]},
//    "events": [{"time": 0.4, "call": "OnFootfall"}]}
//
// Times are seconds of clip time within [0, length]. A channel's keys are in time order; two keys
// at the same time make a jump. Between keys, positions, scales and curves are interpolated
// linearly and rotations (Euler angles in degrees in the file) by slerp, the shorter way round:
// keys more than 180 degrees apart need one between them. Before the first key the first value
// holds, after the last the last. `loop` defaults to false; a track gives any of the channels.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/math.h"

namespace swell {

class AnimationFileReader;

/// The keys a clip file takes (its reader's, and the level data schema's).
inline constexpr std::string_view kClipKeys[] = {"length", "loop", "tracks", "curves", "events"};
inline constexpr std::string_view kClipTrackKeys[] = {"path", "position", "euler", "scale"};
inline constexpr std::string_view kClipEventKeys[] = {"time", "call"};

struct Vec3Key {
  float time;
  Vec3 value;
};
struct QuatKey {
  float time;
  Quat value;
};
struct FloatKey {
  float time;
  float value;
};

struct AnimationTrack {
  /// The descendant it moves, by names from the animator's object ("" is that object itself).
  std::string path;
  std::vector<Vec3Key> position;
  std::vector<QuatKey> rotation;
  std::vector<Vec3Key> scale;
};

struct AnimationCurve {
  /// The float parameter it drives.
  std::string name;
  std::vector<FloatKey> keys;
};

struct AnimationEvent {
  float time;
  /// The operation called on the components of the animator's object.
  std::string call;
  /// Its place in the file's list (events are kept by time), for messages.
  size_t index;
};

struct AnimationClip {
  /// The path that names it, relative to the assets root.
  std::string path;
  /// How messages name it: "assets/animations/walk.json".
  std::string displayName;
  /// Seconds of clip time, above 0.
  float length = 1.0f;
  bool loop = false;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationCurve> curves;
  /// In time order; equal times keep the file's order.
  std::vector<AnimationEvent> events;

  /// Reads and checks the clip file `file` is on; throws AnimationFileError at the first fault.
  static std::shared_ptr<const AnimationClip> read(AnimationFileReader& file);

  /// The time (s) within the clip after `played` seconds of clip time from its start: wrapped by
  /// the length when it loops, held at the length when it does not.
  double wrap(double played) const;
};

using AnimationClipRef = std::shared_ptr<const AnimationClip>;

/// The value of a channel at clip time `t` (s); the keys must not be empty.
Vec3 sampleKeys(const std::vector<Vec3Key>& keys, float t);
Quat sampleKeys(const std::vector<QuatKey>& keys, float t);
float sampleKeys(const std::vector<FloatKey>& keys, float t);

}  // namespace swell
