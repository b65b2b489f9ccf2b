/*
 * Moves a component through creation, running, stopping and destruction, and passes its routines
 * and delayed calls to the engine's scheduler. activate and deactivate switch running_, which
 * decides whether the component is in the scene's lists and whether it may start routines.
 * setEnabled reaches them only while the object is active, and destroyNow goes through deactivate,
 * so onDisable precedes onDestroy for a running component. Hooks run in the middle of these
 * changes and may call back in, so flags are set before the hooks are called.
 */
#include "engine/objects/component.h"

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/registry.h"

namespace swell {

Scene& Component::scene() const {
  return object_->scene();
}
Engine& Component::engine() const {
  return object_->engine();
}

std::string Component::typeName() const {
  return type_ ? type_->name : typeid(*this).name();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // On a dead component or an inactive object only the flag changes; activate reads it later.
  if (!alive() || !object_->activeInHierarchy()) return;
  object_->scene().touchStructure();
  if (enabled)
    activate();
  else
    deactivate();
}

void Component::activate() {
  if (!alive()) return;
  // Creation comes before the enabled_ test, so a disabled component on an active object still
  // gets onCreate.
  if (!created_) {
    created_ = true;
    onCreate();
    // onCreate may have destroyed this component or deactivated its object.
    if (!alive() || !object_->activeInHierarchy()) return;
  }
  // running_ may already be true here if onCreate disabled and re-enabled the component, as the
  // nested activate has then finished the work.
  if (!enabled_ || running_) return;
  // Set before onEnable, so that the hook can start routines.
  running_ = true;
  Scene& s = object_->scene();
  s.listAdd(*this);
  if (!started_) s.queueStart(*this);
  onEnable();
}

void Component::deactivate() {
  if (!running_) return;
  // Cleared first, so a nested call returns at once and onDisable cannot start new routines.
  running_ = false;
  object_->scene().listRemove(*this);
  stopOwnedWork();
  onDisable();
}

void Component::stopOwnedWork() {
  if (routineCount_ || invokeCount_) {
    RoutineScheduler& r = engine().routines();
    if (routineCount_) r.stopAllOwnedBy(*this);
    if (invokeCount_) r.cancelInvokesOf(*this);
  }
}

void Component::destroyNow() {
  if (!alive()) return;
  deactivate();
  // deactivate returns early for a component that is not running, and onDisable can still schedule
  // calls, because invoke does not test running_. This second pass cancels what is left.
  stopOwnedWork();
  if (created_) onDestroy();
  markDead();
}

void Component::log(std::string_view line) const {
  object_->engine().log(line);
}
float Component::deltaTime() const {
  return object_->engine().time().deltaTime;
}
float Component::fixedDeltaTime() const {
  return object_->engine().time().fixedDeltaTime;
}

RoutineHandle Component::startRoutine(Routine routine, std::string_view name) {
  if (!routine.valid()) return {};
  if (!running_) {
    logNotRunning(name);
    return {};
  }
  return engine().routines().start(std::move(routine), this, std::string(name));
}

// The name is looked up first, so an unknown one is logged as not found even on a component that
// is not running.
RoutineHandle Component::startRoutine(std::string_view name) {
  const Operation* op = type_ ? type_->operation(name) : nullptr;
  if (!op || !op->routine) {
    engine().log("Routine " + std::string(name) + " not found on " + typeName() + " of " +
                 object_->path());
    return {};
  }
  // Tested before op->routine is called, so no routine is made just to be refused.
  if (!running_) {
    logNotRunning(name);
    return {};
  }
  return startRoutine(op->routine(*this, Json()), name);
}

void Component::logNotRunning(std::string_view name) const {
  // A component that is not running cannot start routines: nothing would ever resume them.
  engine().log("Routine " + std::string(name.empty() ? "(unnamed)" : name) + " of " +
               object_->path() + " not started: the object is inactive or the " + typeName() +
               " is disabled");
}

// Takes the handle by reference and leaves it empty, so the caller's copy no longer names the
// stopped routine.
void Component::stopRoutine(RoutineHandle& handle) {
  if (handle) engine().routines().stop(handle);
  handle.reset();
}

void Component::stopAllRoutines() {
  if (routineCount_) engine().routines().stopAllOwnedBy(*this);
}

bool Component::isRunning(RoutineHandle handle) const {
  return engine().routines().isRunning(handle);
}

// Works on a disabled component too, unlike startRoutine; an unknown name is logged and nothing is
// scheduled.
void Component::invoke(std::string_view operation, float delay) {
  const Operation* op = type_ ? type_->operation(operation) : nullptr;
  if (!op) {
    engine().log("Invoke: " + typeName() + " of " + object_->path() + " has no operation " +
                 std::string(operation));
    return;
  }
  engine().routines().invoke(*this, *op, delay, 0.0, false);
}

void Component::invokeRepeating(std::string_view operation, float delay, float period) {
  const Operation* op = type_ ? type_->operation(operation) : nullptr;
  if (!op) {
    engine().log("Invoke: " + typeName() + " of " + object_->path() + " has no operation " +
                 std::string(operation));
    return;
  }
  engine().routines().invoke(*this, *op, delay, period, true);
}

void Component::cancelInvokes() {
  // The count spares a call to the scheduler when nothing is pending.
  if (invokeCount_) engine().routines().cancelInvokesOf(*this);
}

bool Component::isInvoking() const {
  return invokeCount_ > 0;
}

}  // namespace swell
