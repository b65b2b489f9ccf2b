// An animator controller (assets/animators/NAME.json): the parameters an animator keeps, and its
// layers of states, each playing a clip, with the transitions between them.
//
//   {"parameters": {"Moving": false, "Stride": 0.0},
//    "layers": [{"default": "Rest",
//                "states": {"Rest": {"clip": "animations/rest.json", "speed": 1.0}, ...},
//                "transitions": [{"from": "Rest", "to": "Walk",
//                                 "when": [{"param": "Moving", "is": true}],
//                                 "exitTime": 0.9, "duration": 0.1}]}]}
//
// A parameter's kind is that of its value (true or false: a bool; a number: a float), and the
// value is its default. A transition goes `from` a state, or from any state ("*"), `to` another
// when every condition of `when` holds ({"param", "is": true | false} on a bool,
// {"param", "above" | "below": number} on a float, both strict) and, when `exitTime` is a number,
// once the state's normalised time has reached it (2 means after two loops; null or absent: no
// exit time). `duration` is the cross-fade in seconds (default 0); `speed` scales the state's
// clip time (default 1). A curve of a clip drives the float parameter of its name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/reflection/type_builder.h"

namespace swell {

class AnimationFileReader;
class AnimationSystem;

/// The keys a controller file takes (its reader's, and the level data schema's).
inline constexpr std::string_view kControllerKeys[] = {"parameters", "layers"};
inline constexpr std::string_view kControllerLayerKeys[] = {"default", "states", "transitions"};
inline constexpr std::string_view kControllerStateKeys[] = {"clip", "speed"};
inline constexpr std::string_view kControllerTransitionKeys[] = {"from", "to", "when", "exitTime",
                                                                 "duration"};
inline constexpr std::string_view kControllerConditionKeys[] = {"param", "is", "above", "below"};

enum class ParameterKind { Bool, Float };
/// "bool" or "float", for messages.
const char* parameterKindName(ParameterKind kind);

struct AnimatorParameter {
  std::string name;
  ParameterKind kind;
  /// The default; a bool's is 0 or 1.
  float value;
};

struct AnimatorCondition {
  enum class Test { Is, Above, Below };
  int parameter;
  Test test;
  /// The bound of Above and Below, or the bool (0 or 1) that Is wants.
  float value;
};

struct AnimatorState {
  std::string name;
  AnimationClipRef clip;
  /// Seconds of clip time per second of state time, 0 or more.
  float speed = 1.0f;
  /// Where the controller names the clip ("/layers/0/states/Walk/clip"), for messages.
  std::string clipPointer;
  /// For each track of the clip, its place in AnimatorController::targets.
  std::vector<int> trackTargets;
  /// For each curve of the clip, the parameter it drives.
  std::vector<int> curveParameters;
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  /// A state of the layer, or kAnyState.
  int from;
  int to;
  std::vector<AnimatorCondition> when;
  /// Normalised time of the state left; none: no exit time.
  std::optional<float> exitTime;
  /// Cross-fade in seconds; 0 switches at once.
  float duration = 0.0f;
};

struct AnimatorLayer {
  int defaultState = 0;
  std::vector<AnimatorState> states;
  /// Tried in file order.
  std::vector<AnimatorTransition> transitions;
  /// The parameters some clip of this layer drives by a curve.
  std::vector<int> drivenParameters;

  /// The state named `name`, or -1.
  int state(std::string_view name) const;
};

struct AnimatorController {
  /// The path that names it, relative to the assets root.
  std::string path;
  /// How messages name it: "assets/animators/walker.json".
  std::string displayName;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  /// Every track path of every clip, once each: the descendants an animator poses.
  std::vector<std::string> targets;

  /// Reads and checks the controller file `file` is on, taking its clips from `library`;
  /// throws AnimationFileError at the first fault.
  static std::shared_ptr<const AnimatorController> read(AnimationFileReader& file,
                                                        AnimationSystem& library);

  /// The parameter named `name`, or -1.
  int parameter(std::string_view name) const;
};

using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

/// A controller in level data: a path relative to the assets root, or null for none. The file
/// and its clips are read and checked while the level data is read, into the reading engine's
/// animation system, which keeps them for every animator that names them.
template <>
struct Codec<AnimatorControllerRef> {
  static void read(AnimatorControllerRef& v, const Json& j, ReadContext& ctx);
  static Json write(const AnimatorControllerRef& v, WriteContext&);
  static Json schema(SchemaContext& s);
};

}  // namespace swell
