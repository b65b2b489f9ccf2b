// An animator: plays the states of its controller on the descendants of its object, drives the
// float parameters that clip curves name, and calls the operations that clip events name.
//
// Each frame, in step 6, every layer in turn:
//   1. moves the time of its current state, and of a state fading out, on by the frame's game
//      time; a cross-fade that has run its length ends;
//   2. fires the current state's events over the clip time this covered. An event fires each time
//      clip time passes it: once per loop of a looping clip, so an advance that covers three
//      loops fires it three times. One at time 0 fires in the advance in which its state starts
//      (the first advance, for a default state or one started by play()) and at every wrap. A
//      state fading out fires none.
//   3. unless a cross-fade runs, takes the first transition that holds, at most one per advance:
//      the new state starts at time 0 and its events at time 0 fire then.
// Then the curve-driven parameters and the pose are written. Each track sets the channels it
// has keys for (local position, rotation, scale); during a cross-fade every channel blends from
// the old state's value to the new one's, a channel only one of them animates from or to where
// the object stands. Later layers write over the channels that earlier ones animate.
//
// Level data: "controller" (a path, see animator_controller.h). Parameters and states keep their
// values while the animator is disabled: enabled again, it goes on where it stopped. While it
// runs, it owns the pose of the rigid bodies below its object (not that of a body on its object
// itself, which is the physics' own): they move as kinematic bodies, and fall under physics
// again, from where the animation left them, when it stops.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Rigidbody;

class Animator : public Component {
 public:
  /// The controller it plays; null: none, and it does nothing.
  const AnimatorControllerRef& controller() const { return controller_; }
  /// Plays `controller` from its default states, with its parameters at their defaults.
  void setController(const AnimatorControllerRef& controller);

  /// Sets a bool parameter; an unknown name or a float parameter logs once and does nothing.
  void SetBool(const std::string& name, bool value);
  /// A bool parameter; false (and one log line) for an unknown name or a float parameter.
  bool GetBool(const std::string& name) const;
  /// Sets a float parameter; an unknown name or a bool parameter logs once and does nothing, and
  /// a value that is not finite is dropped. A curve-driven one is written over at the next advance.
  void SetFloat(const std::string& name, float value);
  /// A float parameter; 0 (and one log line) for an unknown name or a bool parameter.
  float GetFloat(const std::string& name) const;
  /// Whether the controller has a parameter of that name, of either kind.
  bool hasParameter(const std::string& name) const;

  /// Time in the current state of `layer` × its speed / its clip's length: the whole part
  /// counts completed loops; past 1 on a clip that does not loop, which holds its last frame.
  float normalizedTime(int layer = 0) const;
  /// The current state of `layer` ("" without a controller or such a layer).
  std::string stateName(int layer = 0) const;
  /// Jumps to `state` of `layer` at time 0, ending any cross-fade; false if there is none.
  bool play(const std::string& state, int layer = 0);

  void onEnable() override;
  void onDisable() override;
  static void reflect(TypeBuilder<Animator>& t);

 private:
  friend class AnimationSystem;

  struct LayerRun {
    int state = 0;
    double time = 0.0;     // seconds in the state
    double covered = 0.0;  // clip time (s, loops not wrapped) its events have fired up to
    bool fresh = true;     // entered, and its events at time 0 still to fire
    uint32_t entries = 0;  // counts the states entered: an event may jump elsewhere
    int from = -1;         // the state fading out, or -1
    double fromTime = 0.0;
    float fade = 0.0f;  // seconds into the cross-fade, of fadeLength
    float fadeLength = 0.0f;
  };
  enum ChannelBits : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };
  struct Channels {
    Vec3 position{0.0f};
    Quat rotation = kIdentity;
    Vec3 scale{1.0f};
    uint8_t has = 0;
  };

  /// Step 6: moves on by `dt` seconds of game time (see the top of this file).
  void advance(float dt);
  /// Level data: every track names a descendant, every event an operation of a component here.
  void checkAgainstObject(ReadContext& ctx) const;

  int parameterOf(const std::string& name, ParameterKind kind) const;
  void enter(LayerRun& run, int state, float fade);
  double normalized(const AnimatorState& state, double time) const;
  bool holds(const AnimatorTransition& t, const LayerRun& run, const AnimatorLayer& layer) const;
  bool takeTransition(size_t layer);
  /// False when the animator stopped running or changed its controller meanwhile.
  bool fireEvents(size_t layer);
  bool callEvent(const std::string& operation);
  void addCurves(const AnimatorState& state, double time, float weight);
  void writeCurves();
  void sample(const AnimatorState& state, double time, std::vector<Channels>& out) const;
  void writePose();
  void bindTargets();
  void releaseBodies();
  Json parameterValues() const;

  AnimatorControllerRef controller_;
  uint32_t revision_ = 0;      // counts controllers set
  std::vector<float> values_;  // by parameter; a bool is 0 or 1
  std::vector<LayerRun> layers_;
  std::vector<Ref<SceneObject>> targets_;  // by AnimatorController::targets
  std::vector<Ref<Rigidbody>> posed_;
  std::vector<Channels> pose_, fadePose_;  // by target, reused every advance
  mutable std::set<std::string> warned_;   // parameter names logged about
};

}  // namespace swell
