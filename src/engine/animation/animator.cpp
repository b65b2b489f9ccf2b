/*
 * Runs a controller's state machine for one object: layer clocks move on, events fire, transitions
 * start cross-fades, then curve values and poses are written. advance drives this, firing a
 * layer's events before checking its transitions, so a parameter set by an event can trigger a
 * transition in the same advance. An event call may also jump to another state, replace the
 * controller or disable the animator; the entry and revision counters and the active check detect
 * that and cut the work short. setController sizes the arrays by parameter, layer and target
 * together, and the other methods index them by the controller's numbering.
 */
#include "engine/animation/animator.h"

#include <cmath>

#include "engine/animation/animation_system.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"

namespace swell {

void Animator::reflect(TypeBuilder<Animator>& t) {
  t.property("controller", &Animator::controller, &Animator::setController)
      .state("parameters", [](const Animator& a) { return a.parameterValues(); })
      .state("state", [](const Animator& a) { return a.stateName(); })
      .state("normalizedTime", [](const Animator& a) { return a.normalizedTime(); })
      .check(&Animator::checkAgainstObject);
}

void Animator::setController(const AnimatorControllerRef& controller) {
  controller_ = controller;
  // Tells a fireEvents loop that may be further up the stack to stop, since the state and clip it
  // is walking belong to the controller being replaced.
  ++revision_;
  values_.clear();
  layers_.clear();
  size_t targets = 0;
  if (controller_) {
    for (const AnimatorParameter& p : controller_->parameters) values_.push_back(p.value);
    layers_.resize(controller_->layers.size());
    for (size_t i = 0; i < layers_.size(); ++i)
      enter(layers_[i], controller_->layers[i].defaultState, 0.0f);
    targets = controller_->targets.size();
  }
  targets_.assign(targets, nullptr);
  pose_.assign(targets, {});
  fadePose_.assign(targets, {});
  // While the animator is inactive the targets stay null; onEnable binds them.
  if (isActiveAndEnabled()) bindTargets();
}

// ---- parameters ----

int Animator::parameterOf(const std::string& name, ParameterKind kind) const {
  // -1 stands for a missing controller as well as an unknown name, so the controller is
  // dereferenced below only when there is one.
  int p = controller_ ? controller_->parameter(name) : -1;
  if (p >= 0 && controller_->parameters[size_t(p)].kind == kind) return p;
  // Once per name: a game that asks every frame would otherwise fill the log.
  if (warned_.insert(name).second) {
    if (p < 0)
      log(object().path() + ": Animator has no parameter \"" + name + "\"");
    else
      log(object().path() + ": Animator parameter \"" + name + "\" is a " +
          parameterKindName(controller_->parameters[size_t(p)].kind) + ", not a " +
          parameterKindName(kind));
  }
  return -1;
}

void Animator::SetBool(const std::string& name, bool value) {
  if (int p = parameterOf(name, ParameterKind::Bool); p >= 0) values_[size_t(p)] = value ? 1 : 0;
}

bool Animator::GetBool(const std::string& name) const {
  int p = parameterOf(name, ParameterKind::Bool);
  return p >= 0 && values_[size_t(p)] != 0.0f;
}

void Animator::SetFloat(const std::string& name, float value) {
  if (int p = parameterOf(name, ParameterKind::Float); p >= 0 && isFinite(value))
    values_[size_t(p)] = value;
}

float Animator::GetFloat(const std::string& name) const {
  int p = parameterOf(name, ParameterKind::Float);
  return p >= 0 ? values_[size_t(p)] : 0.0f;
}

bool Animator::hasParameter(const std::string& name) const {
  return controller_ && controller_->parameter(name) >= 0;
}

Json Animator::parameterValues() const {
  Json out = Json::object();
  if (!controller_) return out;
  for (size_t i = 0; i < values_.size(); ++i) {
    const AnimatorParameter& p = controller_->parameters[i];
    if (p.kind == ParameterKind::Bool)
      out[p.name] = values_[i] != 0.0f;
    else
      out[p.name] = jsonNumber(values_[i]);
  }
  return out;
}

// ---- states ----

float Animator::normalizedTime(int layer) const {
  if (layer < 0 || size_t(layer) >= layers_.size()) return 0.0f;
  const LayerRun& run = layers_[size_t(layer)];
  return float(normalized(controller_->layers[size_t(layer)].states[size_t(run.state)], run.time));
}

std::string Animator::stateName(int layer) const {
  if (layer < 0 || size_t(layer) >= layers_.size()) return {};
  return controller_->layers[size_t(layer)].states[size_t(layers_[size_t(layer)].state)].name;
}

bool Animator::play(const std::string& state, int layer) {
  if (layer < 0 || size_t(layer) >= layers_.size()) return false;
  int s = controller_->layers[size_t(layer)].state(state);
  if (s < 0) return false;
  enter(layers_[size_t(layer)], s, 0.0f);
  return true;
}

// Not wrapped: 2.5 s at speed 2 on a 2 s clip gives 2.5, two loops done and half of the third. The
// division relies on the clip length being above 0.
double Animator::normalized(const AnimatorState& state, double time) const {
  return time * state.speed / state.clip->length;
}

void Animator::enter(LayerRun& run, int state, float fade) {
  if (fade > 0.0f) {
    // The outgoing state keeps its own clock, so it goes on moving while it fades out. These
    // copies must come before `state` and `time` are overwritten below.
    run.from = run.state;
    run.fromTime = run.time;
    run.fade = 0.0f;
    run.fadeLength = fade;
  } else {
    run.from = -1;
  }
  run.state = state;
  run.time = 0.0;
  run.covered = 0.0;
  run.fresh = true;
  // Counted even when the same state is entered again, which comparing state indices would miss.
  ++run.entries;
}

bool Animator::holds(const AnimatorTransition& t, const LayerRun& run,
                     const AnimatorLayer& layer) const {
  // From any state, a transition into the state playing would start it again every frame.
  if (t.from == AnimatorTransition::kAnyState ? t.to == run.state : t.from != run.state)
    return false;
  // The exit time is in clip lengths and compared unwrapped: 0.9 is met from 90% of the first loop
  // onwards, in later loops too.
  if (t.exitTime && normalized(layer.states[size_t(run.state)], run.time) < double(*t.exitTime))
    return false;
  // Conditions are joined by "and", and an empty list holds. Above and the remaining test are both
  // strict, so a value equal to the threshold meets neither.
  for (const AnimatorCondition& c : t.when) {
    float v = values_[size_t(c.parameter)];
    bool ok = c.test == AnimatorCondition::Test::Is      ? (v != 0.0f) == (c.value != 0.0f)
              : c.test == AnimatorCondition::Test::Above ? v > c.value
                                                         : v < c.value;
    if (!ok) return false;
  }
  return true;
}

bool Animator::takeTransition(size_t layer) {
  const AnimatorLayer& l = controller_->layers[layer];
  LayerRun& run = layers_[layer];
  // The order of the list is the priority: the first transition that holds wins.
  for (const AnimatorTransition& t : l.transitions)
    if (holds(t, run, l)) {
      enter(run, t.to, t.duration);
      return true;
    }
  return false;
}

void Animator::advance(float dt) {
  if (!controller_) return;
  for (size_t i = 0; i < layers_.size(); ++i) {
    LayerRun& run = layers_[i];
    run.time += dt;
    if (run.from >= 0) {
      run.fromTime += dt;
      run.fade += dt;
      // Ending the fade here keeps fade below fadeLength whenever `from` is set, so the blend
      // weights computed later stay below 1 and never divide by zero.
      if (run.fade >= run.fadeLength) run.from = -1;
    }
    // On false the rest of the advance is dropped, later layers, curves and pose included.
    if (!fireEvents(i)) return;
    // A fade that ended just above lets a transition start in this same advance. The entered state
    // begins at exactly 0, with nothing carried over from `dt`.
    if (layers_[i].from < 0 && takeTransition(i) && !fireEvents(i)) return;
  }
  writeCurves();
  writePose();
}

// ---- events ----

bool Animator::fireEvents(size_t layer) {
  LayerRun& run = layers_[layer];
  const AnimatorState& state = controller_->layers[layer].states[size_t(run.state)];
  const AnimationClip& clip = *state.clip;
  // The clip time covered: (covered, now], or [0, now] for a state just entered.
  double now = run.time * state.speed;
  // -1 lies below every event time, so an event at 0 passes the `at <= after` test on entry. Later
  // ranges leave out their start, so an event on the boundary does not fire twice.
  double after = run.fresh ? -1.0 : run.covered;
  // Recorded before any event is called: a call to play() resets these fields through enter, and
  // storing them afterwards would undo that.
  run.covered = now;
  run.fresh = false;
  if (clip.events.empty() || now <= after) return true;
  double length = clip.length;
  // Example: a looping 1 s clip with an event at 0.4, after = 0.9 and now = 2.5. k runs from 0 to
  // 2 and gives 0.4, 1.4 and 2.4; the first is already behind, the other two fire. For a clip that
  // does not loop, once `after` reaches the length firstLoop exceeds lastLoop and nothing fires.
  double firstLoop = after < 0.0 ? 0.0 : std::floor(after / length);
  double lastLoop = clip.loop ? std::floor(now / length) : 0.0;
  uint32_t entries = run.entries, revision = revision_;
  for (double k = firstLoop; k <= lastLoop; ++k)
    for (const AnimationEvent& e : clip.events) {
      double at = k * length + double(e.time);
      if (at <= after || at > now) continue;
      // The revision is checked before layers_ is indexed again, because a new controller may have
      // fewer layers.
      if (!callEvent(e.call) || revision != revision_) return false;
      // A call that jumped to another state ends this one's events.
      if (layers_[layer].entries != entries) return true;
    }
  return true;
}

bool Animator::callEvent(const std::string& operation) {
  SceneObject& o = object();
  // By index and checked each time: a call may add components, or destroy them (this one too).
  size_t count = o.components().size();
  // Components added by a call lie beyond `count` and do not get this event; the second bound
  // covers a list that has shrunk.
  for (size_t i = 0; i < count && i < o.components().size(); ++i) {
    Component& c = *o.components()[i];
    if (!c.alive() || !c.type()) continue;
    if (const Operation* op = c.type()->operation(operation)) {
      op->call(c, Json());
      // Checked after each call, so the remaining components are not called once the animator has
      // stopped.
      if (!isActiveAndEnabled()) return false;
    }
  }
  return true;
}

void Animator::checkAgainstObject(ReadContext& ctx) const {
  if (!controller_) return;
  PointerScope s(ctx, "controller");
  const SceneObject& o = object();
  for (const AnimatorLayer& layer : controller_->layers)
    for (const AnimatorState& state : layer.states) {
      const AnimationClip& clip = *state.clip;
      // The message chains three places: the controller property, the clip reference inside the
      // controller, and the faulty entry inside the clip.
      auto fail = [&](const std::string& where, const std::string& what) {
        ctx.fail("in the controller it names, " + controller_->displayName + ": " +
                 state.clipPointer + ": in the clip it names, " + clip.displayName + ": " + where +
                 ": " + what);
      };
      for (size_t i = 0; i < clip.tracks.size(); ++i)
        if (!o.find(clip.tracks[i].path))
          fail("/tracks/" + std::to_string(i) + "/path",
               "no object \"" + clip.tracks[i].path + "\" below \"" + o.name() + "\"");
      for (const AnimationEvent& e : clip.events) {
        bool called = false;
        for (auto& c : o.components())
          called = called || (c->type() && c->type()->operation(e.call));
        if (!called)
          fail("/events/" + std::to_string(e.index) + "/call",
               "no component on \"" + o.name() + "\" has an operation \"" + e.call + "\"");
      }
    }
}

// ---- curves and pose ----

void Animator::addCurves(const AnimatorState& state, double time, float weight) {
  const AnimationClip& clip = *state.clip;
  float t = float(clip.wrap(time * state.speed));
  // Adds to the value instead of setting it, so that two weighted calls make a blend. writeCurves
  // must zero the driven parameters first.
  for (size_t c = 0; c < clip.curves.size(); ++c)
    values_[size_t(state.curveParameters[c])] += weight * sampleKeys(clip.curves[c].keys, t);
}

void Animator::writeCurves() {
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimatorLayer& layer = controller_->layers[i];
    if (layer.drivenParameters.empty()) continue;
    const LayerRun& run = layers_[i];
    // A driven parameter is 0 where the playing clip has no curve for it.
    for (int p : layer.drivenParameters) values_[size_t(p)] = 0.0f;
    // Example: 0.05 s into a 0.2 s fade, w is 0.25, so an old value of 4 and a new one of 8 give 3
    // + 2 = 5. With a curve only in the old state the result is 3, sinking towards 0 as the fade
    // goes on.
    float w = run.from >= 0 ? run.fade / run.fadeLength : 1.0f;
    addCurves(layer.states[size_t(run.state)], run.time, w);
    if (run.from >= 0) addCurves(layer.states[size_t(run.from)], run.fromTime, 1.0f - w);
  }
}

void Animator::sample(const AnimatorState& state, double time, std::vector<Channels>& out) const {
  // The buffer is reused between layers and advances. Clearing the bits is enough, since a
  // channel's value counts only when its bit is set.
  for (Channels& c : out) c.has = 0;
  const AnimationClip& clip = *state.clip;
  float t = float(clip.wrap(time * state.speed));
  for (size_t i = 0; i < clip.tracks.size(); ++i) {
    const AnimationTrack& track = clip.tracks[i];
    // trackTargets turns the clip's own track order into the controller's target index, so that
    // both sides of a fade line up in pose_ and fadePose_.
    Channels& c = out[size_t(state.trackTargets[i])];
    if (!track.position.empty()) {
      c.position = sampleKeys(track.position, t);
      c.has |= kPosition;
    }
    if (!track.rotation.empty()) {
      c.rotation = sampleKeys(track.rotation, t);
      c.has |= kRotation;
    }
    if (!track.scale.empty()) {
      c.scale = sampleKeys(track.scale, t);
      c.has |= kScale;
    }
  }
}

void Animator::writePose() {
  for (size_t i = 0; i < layers_.size(); ++i) {
    const AnimatorLayer& layer = controller_->layers[i];
    const LayerRun& run = layers_[i];
    bool fading = run.from >= 0;
    float w = fading ? run.fade / run.fadeLength : 1.0f;
    sample(layer.states[size_t(run.state)], run.time, pose_);
    // Without a fade, fadePose_ keeps old contents, which is why each use of `from` below also
    // tests `fading`.
    if (fading) sample(layer.states[size_t(run.from)], run.fromTime, fadePose_);
    for (size_t k = 0; k < targets_.size(); ++k) {
      const Channels& to = pose_[k];
      const Channels& from = fadePose_[k];
      uint8_t has = to.has | (fading ? from.has : 0);
      if (!has) continue;
      SceneObject* o = targets_[k].get();
      if (!o) continue;  // destroyed since: nothing to pose
      if (has & kPosition) {
        // Read after earlier layers have written, so a channel that only one side of this layer's
        // fade animates blends with their result. With w at 0.25 and only the new state animating
        // it, the object moves a quarter of the way from there to the new value.
        Vec3 now = o->localPosition();
        Vec3 b = to.has & kPosition ? to.position : now;
        Vec3 a = fading && (from.has & kPosition) ? from.position : now;
        o->setLocalPosition(fading ? glm::mix(a, b, w) : b);
      }
      if (has & kRotation) {
        Quat now = o->localRotation();
        Quat b = to.has & kRotation ? to.rotation : now;
        Quat a = fading && (from.has & kRotation) ? from.rotation : now;
        o->setLocalRotation(fading ? glm::slerp(a, b, w) : b);
      }
      if (has & kScale) {
        Vec3 now = o->localScale();
        Vec3 b = to.has & kScale ? to.scale : now;
        Vec3 a = fading && (from.has & kScale) ? from.scale : now;
        o->setLocalScale(fading ? glm::mix(a, b, w) : b);
      }
    }
  }
}

// ---- running ----

void Animator::bindTargets() {
  if (!controller_) return;
  // Paths are looked up here and not in each advance: a descendant added or renamed later is
  // matched only at the next enable or setController.
  for (size_t k = 0; k < targets_.size(); ++k) targets_[k] = object().find(controller_->targets[k]);
}

void Animator::onEnable() {
  bindTargets();
  for (SceneObject* child : object().children())
    child->visit([this](SceneObject& o) {
      for (Rigidbody* b : o.getComponents<Rigidbody>()) {
        b->setPosedByAnimation(true);
        // Remembered so that releaseBodies hands back exactly the bodies claimed here, even if the
        // hierarchy has changed by then.
        posed_.emplace_back(b);
      }
      return true;
    });
  AnimationSystem::of(engine()).join(*this);
}

void Animator::onDisable() {
  AnimationSystem::of(engine()).leave(*this);
  releaseBodies();
}

void Animator::releaseBodies() {
  for (const Ref<Rigidbody>& b : posed_)
    if (Rigidbody* r = b.get()) r->setPosedByAnimation(false);
  posed_.clear();
}

}  // namespace swell
