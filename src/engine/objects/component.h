// The base of everything that lives on a scene object and is driven by the frame loop.
//
// A component overrides the hooks it needs. The scene learns which per-frame hooks a type
// overrides when the component is added (see hookMaskOf), so a frame only visits the components
// that have work in each pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/frame/routine.h"
#include "engine/objects/object.h"
#include "engine/util/math.h"

namespace swell {

class Engine;
class Scene;
class SceneObject;
struct TypeInfo;
struct Collision;
class Collider;
struct Collision2D;
class DebugDraw;

enum HookBits : uint32_t {
  kHookUpdate = 1u << 0,
  kHookLateUpdate = 1u << 1,
  kHookPhysicsStep = 1u << 2,
  kHookContact = 1u << 3,
  kHookTrigger = 1u << 4,
  kHookContact2D = 1u << 5,
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  // Hooks. A deactivated object's components get onDisable and nothing else until reactivated.
  /// Once, when the component first finds its object active (at once for an active object).
  virtual void onCreate() {}
  /// Each time the component starts running: enabled, on an object active in the hierarchy.
  virtual void onEnable() {}
  /// Each time it stops running: disabled, its object deactivated, or destroyed.
  virtual void onDisable() {}
  /// Once, at the start of the first frame after the component began running.
  virtual void onStart() {}
  virtual void onUpdate() {}
  /// After every component's onUpdate and the frame's routines, delayed calls and animators.
  virtual void onLateUpdate() {}
  /// Once per fixed physics step, before the physics world steps.
  virtual void onPhysicsStep() {}
  virtual void onContactBegin(const Collision&) {}
  virtual void onContactStay(const Collision&) {}
  virtual void onContactEnd(const Collision&) {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerStay(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onContactBegin2D(const Collision2D&) {}
  /// Once, when destroyed, if onCreate ran.
  virtual void onDestroy() {}
  /// What a debug view shows of this component (its outline, the numbers it watches). Called
  /// only while one is shown, after the frame's late hooks; it reads and never changes state.
  virtual void debugDraw(DebugDraw&) const {}

  SceneObject& object() const { return *object_; }
  Scene& scene() const;
  Engine& engine() const;
  /// Registered type, or nullptr for a type the registry does not know (tests' helpers).
  const TypeInfo* type() const { return type_; }
  std::string typeName() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  /// Enabled and on an object active in the hierarchy: the component's hooks run.
  bool isActiveAndEnabled() const { return running_; }
  bool started() const { return started_; }

  // Convenience, as behaviours use them constantly.
  template <class T>
  T* getComponent() const;
  void log(std::string_view line) const;
  float deltaTime() const;
  float fixedDeltaTime() const;

  // Timed routines, owned by this component: stopped when it is disabled or destroyed.
  /// Runs the routine's first segment at once and returns its handle (empty if it already ended).
  RoutineHandle startRoutine(Routine routine, std::string_view name = {});
  /// Starts the routine operation registered under `name` for this component's type.
  RoutineHandle startRoutine(std::string_view name);
  void stopRoutine(RoutineHandle& handle);
  void stopAllRoutines();
  bool isRunning(RoutineHandle handle) const;

  // Delayed and repeating calls of this component's registered operations, by name.
  /// Calls `operation` after `delay` seconds of game time (at the earliest in the next frame).
  void invoke(std::string_view operation, float delay);
  /// Calls `operation` after `delay` seconds and then every `period` seconds.
  void invokeRepeating(std::string_view operation, float delay, float period);
  void cancelInvokes();
  bool isInvoking() const;

 private:
  friend class SceneObject;
  friend class Scene;
  friend class Engine;
  friend class RoutineScheduler;
  friend class LevelLoader;
  friend struct ComponentFactory;
  void activate();
  void deactivate();
  void stopOwnedWork();
  void destroyNow();
  void logNotRunning(std::string_view name) const;

  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  uint32_t hooks_ = 0;
  bool enabled_ = true;
  bool created_ = false;
  bool running_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyQueued_ = false;
  int32_t listIndex_[3] = {-1, -1, -1};
  uint32_t routineCount_ = 0;
  uint32_t invokeCount_ = 0;
};

/// Which per-frame and physics hooks type T overrides: a hook left alone keeps the member
/// pointer type of Component.
template <class T>
constexpr uint32_t hookMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::onUpdate), void (Component::*)()>) m |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), void (Component::*)()>)
    m |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>)
    m |= kHookPhysicsStep;
  using C = void (Component::*)(const Collision&);
  if constexpr (!std::is_same_v<decltype(&T::onContactBegin), C> ||
                !std::is_same_v<decltype(&T::onContactStay), C> ||
                !std::is_same_v<decltype(&T::onContactEnd), C>)
    m |= kHookContact;
  using G = void (Component::*)(Collider&);
  if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), G> ||
                !std::is_same_v<decltype(&T::onTriggerStay), G> ||
                !std::is_same_v<decltype(&T::onTriggerExit), G>)
    m |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&T::onContactBegin2D),
                                void (Component::*)(const Collision2D&)>)
    m |= kHookContact2D;
  return m;
}

}  // namespace swell
