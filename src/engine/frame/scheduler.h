// The frame loop's queues of suspended routines and of delayed and repeating calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/routine.h"
#include "engine/objects/object.h"
#include "engine/util/noncopyable.h"
#include "engine/util/slot_map.h"

namespace swell {

class Component;
class Engine;
struct Operation;

class RoutineScheduler : NonCopyable {
 public:
  explicit RoutineScheduler(Engine& engine) : engine_(engine) {}
  ~RoutineScheduler();

  /// Adopts the routine and runs its first segment. `owner` null makes it unowned: it runs until
  /// it ends, whatever happens to scene objects and scene loads.
  RoutineHandle start(Routine routine, Component* owner, std::string name);
  bool isRunning(RoutineHandle h) const;
  void stop(RoutineHandle h);
  void stopAllOwnedBy(const Component& owner);
  size_t runningCount() const;

  /// Registers a condition that routines wait on with `co_await until(handle)`. Frame step 5
  /// tests it once, after the routines waiting on seconds or the next frame, whatever the
  /// number of its waiters, and when it holds resumes every routine that began its wait in an
  /// earlier frame, in the order they began. `test` only reads state; it must not start,
  /// stop or resume routines, nor add or remove conditions.
  ConditionHandle addCondition(std::function<bool()> test, std::string name);
  /// Removes a condition; the routines still waiting on it can never resume, so they stop.
  void removeCondition(ConditionHandle c);
  bool hasCondition(ConditionHandle c) const;
  /// How many running routines wait on the condition.
  size_t waitingOn(ConditionHandle c) const;

  void invoke(Component& owner, const Operation& op, double delay, double period, bool repeating);
  void cancelInvokesOf(const Component& owner);

  /// Frame step 2 runs the start hooks before the frame's clock moves on; waits and calls they
  /// schedule in seconds are counted from the frame's own time, `advance` seconds later.
  void beginStartHooks() { inStartHooks_ = true; }
  void endStartHooks(double advance);

  /// Frame step: routines waiting on seconds or the next frame, then delayed calls.
  void resumeFrameWaits();
  /// Frame step: routines waiting for the end of the frame.
  void resumeEndOfFrame();

 private:
  struct Record {
    Routine::Handle h;
    Component* owner = nullptr;
    std::shared_ptr<LifeToken> ownerLife;
    std::string name;
    bool executing = false;
    bool stopRequested = false;
    WaitKind wait = WaitKind::None;
    double wakeTime = 0.0;
    ConditionHandle condition;
    uint64_t requestFrame = 0;
    bool fromStartHooks = false;
  };
  struct Condition {
    std::function<bool()> test;
    std::string name;
    // In the order the waits began; stopped routines leave stale handles, dropped in bulk.
    std::vector<RoutineHandle> waiters;
    size_t stale = 0;
  };
  struct Invocation {
    Component* owner;
    std::shared_ptr<LifeToken> ownerLife;
    const Operation* op;
    double due;
    double period;
    bool repeating;
    uint64_t requestFrame;
    bool cancelled = false;
    bool fromStartHooks = false;
  };

  void resume(RoutineHandle h);
  void afterSegment(RoutineHandle h);
  void release(RoutineHandle h);
  void enqueue(RoutineHandle h);
  void resumeConditionWaits();
  void fireInvokes();

  Engine& engine_;
  SlotMap<Record, Routine> records_;
  std::vector<RoutineHandle> frameQueue_;
  std::vector<RoutineHandle> endQueue_;
  // Lists reused from frame to frame, so that resuming routines costs no allocation.
  std::vector<RoutineHandle> dueScratch_;
  std::vector<RoutineHandle> keepScratch_;
  std::vector<RoutineHandle> endScratch_;
  // Conditions live apart from the table, so that one can be added while another is tested.
  SlotMap<std::unique_ptr<Condition>, ConditionTag> conditions_;
  std::vector<RoutineHandle> readyScratch_;
  std::vector<Invocation> invocations_;
  bool firingInvokes_ = false;
  bool inStartHooks_ = false;
  bool startInvokes_ = false;              // a call was scheduled in this frame's start hooks
  std::vector<RoutineHandle> startWaits_;  // routines that began a wait in the start hooks
};

}  // namespace swell
