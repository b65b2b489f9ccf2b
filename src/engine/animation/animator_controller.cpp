/*
 * Builds an AnimatorController from its JSON in one pass, turning the names in the file into
 * indices. Parameters come first, then for each layer its states with their clips, its default
 * state and its transitions, since each step looks names up in what earlier steps filled. The
 * first fault ends the read, and the PointerScope open at that moment gives the place its message
 * names. The codec at the end lets level data name a controller by its path.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>

#include "engine/animation/animation_file.h"
#include "engine/animation/animation_system.h"
#include "engine/reflection/value_codecs.h"

namespace swell {

const char* parameterKindName(ParameterKind kind) {
  return kind == ParameterKind::Bool ? "bool" : "float";
}

namespace {

void readParameters(AnimationFileReader& file, const Json& j, AnimatorController& c) {
  if (!j.is_object()) file.fail("expected an object, got " + jsonKindName(j));
  for (auto& [name, value] : j.items()) {
    PointerScope s(file, name);
    AnimatorParameter& p = c.parameters.emplace_back();
    p.name = name;
    if (value.is_boolean()) {
      p.kind = ParameterKind::Bool;
      // Bools share the float field with numbers, as exactly 0 or 1, so a condition can hold its
      // wanted value in the same form.
      p.value = value.get<bool>() ? 1.0f : 0.0f;
    } else if (value.is_number()) {
      p.kind = ParameterKind::Float;
      Codec<float>::read(p.value, value, file);
    } else {
      file.fail("a parameter is true, false or a number, got " + jsonKindName(value));
    }
  }
}

void readCondition(AnimationFileReader& file, const Json& j, const AnimatorController& c,
                   AnimatorCondition& out) {
  file.expectObject(j, kControllerConditionKeys);
  std::string name;
  {
    PointerScope s(file, "param");
    Codec<std::string>::read(name, file.require(j, "param"), file);
    out.parameter = c.parameter(name);
    if (out.parameter < 0) file.fail("the controller has no parameter \"" + name + "\"");
  }
  // Each key present counts 1: "is" alone passes, while "above" with "below" gives 2 and no test
  // gives 0, and both fail. A range therefore takes two conditions on the same parameter.
  int tests = int(j.contains("is")) + int(j.contains("above")) + int(j.contains("below"));
  if (tests != 1) file.fail("a condition gives one of \"is\", \"above\" or \"below\"");
  const char* key = j.contains("is") ? "is" : j.contains("above") ? "above" : "below";
  out.test = key[0] == 'i'   ? AnimatorCondition::Test::Is
             : key[0] == 'a' ? AnimatorCondition::Test::Above
                             : AnimatorCondition::Test::Below;
  PointerScope s(file, key);
  // A condition that gets past this check matches its parameter's kind: "is" on a float parameter
  // fails, and so does "above" on a bool.
  ParameterKind wanted =
      out.test == AnimatorCondition::Test::Is ? ParameterKind::Bool : ParameterKind::Float;
  ParameterKind kind = c.parameters[size_t(out.parameter)].kind;
  if (kind != wanted)
    file.fail("\"" + name + "\" is a " + parameterKindName(kind) + " parameter; \"" + key +
              "\" tests a " + parameterKindName(wanted));
  if (out.test == AnimatorCondition::Test::Is) {
    bool b = false;
    Codec<bool>::read(b, j[key], file);
    out.value = b ? 1.0f : 0.0f;
  } else {
    Codec<float>::read(out.value, j[key], file);
  }
}

/// The state named by `j[key]` in `layer`; "*" gives kAnyState where `anyAllowed`.
int readStateName(AnimationFileReader& file, const Json& j, const char* key,
                  const AnimatorLayer& layer, bool anyAllowed) {
  PointerScope s(file, key);
  std::string name;
  Codec<std::string>::read(name, file.require(j, key), file);
  if (anyAllowed && name == "*") return AnimatorTransition::kAnyState;
  int state = layer.state(name);
  // This must come before the return: a lookup that finds nothing gives -1, which is also
  // kAnyState, so a misspelt state would pass for "*".
  if (state < 0) file.fail("the layer has no state \"" + name + "\"");
  return state;
}

void readTransition(AnimationFileReader& file, const Json& j, const AnimatorController& c,
                    AnimatorLayer& layer) {
  file.expectObject(j, kControllerTransitionKeys);
  AnimatorTransition& t = layer.transitions.emplace_back();
  t.from = readStateName(file, j, "from", layer, true);
  t.to = readStateName(file, j, "to", layer, false);
  if (j.contains("when")) {
    PointerScope s(file, "when");
    file.expectArray(j["when"]);
    t.when.resize(j["when"].size());
    for (size_t i = 0; i < t.when.size(); ++i) {
      PointerScope si(file, std::to_string(i));
      readCondition(file, j["when"][i], c, t.when[i]);
    }
  }
  // Null counts as absent and leaves the optional empty, while an exit time of 0 is kept as a
  // value.
  if (j.contains("exitTime") && !j["exitTime"].is_null()) {
    PointerScope s(file, "exitTime");
    float exit = 0.0f;
    Codec<float>::read(exit, j["exitTime"], file);
    if (exit < 0.0f) file.fail("an exit time cannot be negative");
    t.exitTime = exit;
  }
  if (file.read(j, "duration", t.duration) && t.duration < 0.0f) {
    PointerScope s(file, "duration");
    file.fail("a duration cannot be negative");
  }
}

/// Reads a state and its clip; the clip's curves must drive float parameters of `c`.
void readState(AnimationFileReader& file, const Json& j, AnimationSystem& library,
               AnimatorController& c, AnimatorState& state) {
  file.expectObject(j, kControllerStateKeys);
  if (file.read(j, "speed", state.speed) && state.speed < 0.0f) {
    PointerScope s(file, "speed");
    file.fail("a speed cannot be negative");
  }
  PointerScope s(file, "clip");
  state.clipPointer = file.pointer();
  if (!j.contains("clip")) file.fail("a state needs a clip");
  std::string path;
  Codec<std::string>::read(path, j["clip"], file);
  path = file.assetPath(path);
  std::string error;
  state.clip = library.clip(path, error);
  if (!state.clip) file.fail("in the clip it names, " + error);
  // One index is pushed per curve, in clip order, so curveParameters[i] belongs to curves[i].
  for (const AnimationCurve& curve : state.clip->curves) {
    int p = c.parameter(curve.name);
    // The -1 of a failed lookup has to be tested first; cast to size_t it would index far past the
    // end.
    if (p < 0 || c.parameters[size_t(p)].kind != ParameterKind::Float)
      file.fail("in the clip it names, " + state.clip->displayName + ": /curves/" +
                escapeJsonPointerToken(curve.name) + ": the controller has no float parameter \"" +
                curve.name + "\" for the curve to drive");
    state.curveParameters.push_back(p);
  }
  for (const AnimationTrack& track : state.clip->tracks) {
    // Targets are shared by the whole controller, so a path seen before keeps its index. A first
    // clip with tracks Hip, Arm gives 0, 1; a second with Arm, Leg gives 1, 2, and targets ends as
    // Hip, Arm, Leg.
    auto at = std::find(c.targets.begin(), c.targets.end(), track.path);
    // Insertion may move the vector's storage, so `at` is taken anew from the result of the call.
    if (at == c.targets.end()) at = c.targets.insert(c.targets.end(), track.path);
    state.trackTargets.push_back(int(at - c.targets.begin()));
  }
}

void readLayer(AnimationFileReader& file, const Json& j, AnimationSystem& library,
               AnimatorController& c, AnimatorLayer& layer) {
  file.expectObject(j, kControllerLayerKeys);
  {
    PointerScope s(file, "states");
    const Json& states = file.require(j, "states");
    if (!states.is_object()) file.fail("expected an object, got " + jsonKindName(states));
    if (states.empty()) file.fail("a layer needs at least one state");
    for (auto& [name, value] : states.items()) {
      PointerScope sn(file, name);
      // This reference stays valid during readState, which adds to the controller's targets but
      // not to layer.states.
      AnimatorState& state = layer.states.emplace_back();
      state.name = name;
      readState(file, value, library, c, state);
      // Collects the union over the states: one driving 0 and 2 and another driving 2 and 3 leave
      // 0, 2, 3.
      for (int p : state.curveParameters)
        if (std::find(layer.drivenParameters.begin(), layer.drivenParameters.end(), p) ==
            layer.drivenParameters.end())
          layer.drivenParameters.push_back(p);
    }
  }
  layer.defaultState = readStateName(file, j, "default", layer, false);
  if (j.contains("transitions")) {
    PointerScope s(file, "transitions");
    const Json& list = j["transitions"];
    file.expectArray(list);
    for (size_t i = 0; i < list.size(); ++i) {
      PointerScope si(file, std::to_string(i));
      readTransition(file, list[i], c, layer);
    }
  }
}

}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::read(AnimationFileReader& file,
                                                                   AnimationSystem& library) {
  auto c = std::make_shared<AnimatorController>();
  c->path = file.path();
  c->displayName = file.displayName();
  const Json& j = file.root();
  file.expectObject(j, kControllerKeys);
  // Parameters may be left out, but then a condition or a clip curve fails, as its name cannot be
  // found.
  if (j.contains("parameters")) {
    PointerScope s(file, "parameters");
    readParameters(file, j["parameters"], *c);
  }
  PointerScope s(file, "layers");
  const Json& layers = file.require(j, "layers");
  file.expectArray(layers);
  if (layers.empty()) file.fail("a controller needs at least one layer");
  // The final size is set before filling, so no layer moves while readLayer holds a reference to
  // it.
  c->layers.resize(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    PointerScope si(file, std::to_string(i));
    readLayer(file, layers[i], library, *c, c->layers[i]);
  }
  return c;
}

int AnimatorLayer::state(std::string_view name) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return int(i);
  return -1;
}

int AnimatorController::parameter(std::string_view name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return int(i);
  return -1;
}

// Sets `v` to the controller kept by the engine's animation system, or to null when readAssetPath
// gives no path. A controller that cannot be loaded is reported as a fault of the level data, with
// the controller's own error after the prefix.
void Codec<AnimatorControllerRef>::read(AnimatorControllerRef& v, const Json& j, ReadContext& ctx) {
  std::string path;
  if (!readAssetPath(j, ctx, "a controller path (\"animators/name.json\")", path)) {
    v.reset();
    return;
  }
  std::string error;
  v = AnimationSystem::of(ctx.engine()).controller(path, error);
  if (!v) ctx.fail("in the controller it names, " + error);
}

Json Codec<AnimatorControllerRef>::schema(SchemaContext& s) {
  return s.define("controllerPath", assetPathSchema("an animator controller, by its path relative "
                                                    "to the assets root"));
}

// Writes the path that read takes, or null for none, so a reference can be written and read back.
Json Codec<AnimatorControllerRef>::write(const AnimatorControllerRef& v, WriteContext&) {
  if (!v) return nullptr;
  return v->path;
}

}  // namespace swell
