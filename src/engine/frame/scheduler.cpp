#include "engine/frame/scheduler.h"

#include <algorithm>

#include "engine/frame/engine.h"
#include "engine/objects/component.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/registry.h"

namespace swell {

namespace {
// Frame times are sums of doubles; a wait of 0.1 s at 60 frames per second must end after six
// frames, not seven, although six sixtieths add up to a hair below 0.1.
constexpr double kTimeSlack = 1e-6;

// The pool of routine frames: blocks by size class, in steps of 64 bytes up to 1 KiB; larger
// frames go straight to the heap. Blocks are kept for reuse until the thread ends.
constexpr std::size_t kFrameStep = 64;
constexpr std::size_t kFrameClasses = 16;
thread_local bool t_framePoolGone = false;  // trivially destructible: still readable at exit
struct FramePool {
  void* free[kFrameClasses] = {};
  ~FramePool() {
    for (void*& head : free)
      while (head) {
        void* next = *static_cast<void**>(head);
        ::operator delete(head);
        head = next;
      }
    t_framePoolGone = true;
  }
};
thread_local FramePool t_framePool;

std::size_t frameClass(std::size_t size) {
  return (size + kFrameStep - 1) / kFrameStep;
}
}  // namespace

namespace detail {

void* allocateRoutineFrame(std::size_t size) {
  const std::size_t c = frameClass(size);
  if (c == 0 || c > kFrameClasses || t_framePoolGone) return ::operator new(size);
  void*& head = t_framePool.free[c - 1];
  if (!head) return ::operator new(c* kFrameStep);
  void* frame = head;
  head = *static_cast<void**>(frame);
  return frame;
}

void freeRoutineFrame(void* frame, std::size_t size) noexcept {
  const std::size_t c = frameClass(size);
  if (c == 0 || c > kFrameClasses || t_framePoolGone) {
    ::operator delete(frame);
    return;
  }
  *static_cast<void**>(frame) = t_framePool.free[c - 1];
  t_framePool.free[c - 1] = frame;
}

}  // namespace detail

RoutineScheduler::~RoutineScheduler() {
  for (auto [h, r] : records_)
    if (r.h) r.h.destroy();
}

RoutineHandle RoutineScheduler::start(Routine routine, Component* owner, std::string name) {
  RoutineHandle handle = records_.insert();
  Record& r = records_.at(handle);
  r.h = routine.release();
  r.owner = owner;
  if (owner) {
    r.ownerLife = owner->lifeToken();
    ++owner->routineCount_;
  }
  r.name = std::move(name);
  resume(handle);
  return handle;
}

bool RoutineScheduler::isRunning(RoutineHandle h) const {
  const Record* r = records_.get(h);
  return r && !r->stopRequested;
}

void RoutineScheduler::stop(RoutineHandle h) {
  Record* r = records_.get(h);
  if (!r || r->stopRequested) return;
  if (r->executing) {
    r->stopRequested = true;  // destroyed when it next suspends; its frame is on the stack now
    return;
  }
  release(h);
}

void RoutineScheduler::stopAllOwnedBy(const Component& owner) {
  for (auto [h, r] : records_)
    if (r.owner == &owner && !r.stopRequested) stop(h);
}

size_t RoutineScheduler::runningCount() const {
  size_t n = 0;
  for (auto [h, r] : records_)
    if (!r.stopRequested) ++n;
  return n;
}

void RoutineScheduler::release(RoutineHandle h) {
  Record& r = records_.at(h);
  if (r.owner && r.ownerLife->alive && r.owner->routineCount_ > 0) --r.owner->routineCount_;
  ConditionHandle waitedOn = r.wait == WaitKind::Condition ? r.condition : ConditionHandle{};
  // The frame's locals may start routines as they go, and records_ with them.
  if (Routine::Handle frame = r.h) frame.destroy();
  records_.erase(h);
  // A condition's list keeps the handles of waiters stopped meanwhile; once they are most of
  // it, they go, so that a list never grows beyond twice its live waiters.
  if (auto* held = conditions_.get(waitedOn)) {
    Condition& c = **held;
    if (++c.stale > 32 && c.stale * 2 > c.waiters.size()) {
      std::erase_if(c.waiters, [&](RoutineHandle w) { return !isRunning(w); });
      c.stale = 0;
    }
  }
}

void RoutineScheduler::resume(RoutineHandle h) {
  FrameProfiler& profiler = engine_.profiler();
  FrameProfiler::Token zone = FrameProfiler::kClosed;
  Routine::Handle frame;
  {
    Record& r = records_.at(h);
    if (profiler.detailed()) {
      zone = profiler.open(r.name.empty() ? std::string_view("(unnamed)") : r.name, "routine");
      if (r.owner && r.ownerLife && r.ownerLife->alive)
        profiler.setDetail(zone, r.owner->typeName());
    }
    r.executing = true;
    r.wait = WaitKind::None;  // no longer in any queue or condition's list
    r.h.promise().wait = WaitKind::None;
    frame = r.h;
  }
  frame.resume();  // may start or stop other routines: records_ can grow, so look it up again
  records_.at(h).executing = false;
  afterSegment(h);
  profiler.close(zone);
}

void RoutineScheduler::afterSegment(RoutineHandle h) {
  Record& r = records_.at(h);
  if (r.h.promise().error) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(r.h.promise().error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::string where = r.owner && r.ownerLife && r.ownerLife->alive
                            ? " of " + r.owner->object().path()
                            : std::string();
    engine_.log("Routine " + (r.name.empty() ? std::string("(unnamed)") : r.name) + where +
                " stopped by an error: " + what);
    release(h);
    return;
  }
  if (r.stopRequested || r.h.done()) {
    release(h);
    return;
  }
  r.wait = r.h.promise().wait;
  r.wakeTime = engine_.time().time + r.h.promise().seconds;
  r.condition = r.h.promise().condition;
  r.requestFrame = engine_.time().frameCount;
  if (r.wait == WaitKind::None) r.wait = WaitKind::NextFrame;  // co_await of something else
  if (r.wait == WaitKind::Condition && !hasCondition(r.condition)) {
    engine_.log("Routine " + (r.name.empty() ? std::string("(unnamed)") : r.name) +
                " stopped: it waits on a condition that does not exist");
    release(h);
    return;
  }
  if (inStartHooks_ && r.wait == WaitKind::Seconds) startWaits_.push_back(h);
  enqueue(h);
}

void RoutineScheduler::enqueue(RoutineHandle h) {
  Record& r = records_.at(h);
  if (r.wait == WaitKind::EndOfFrame)
    endQueue_.push_back(h);
  else if (r.wait == WaitKind::Condition)
    conditions_.at(r.condition)->waiters.push_back(h);
  else
    frameQueue_.push_back(h);
}

void RoutineScheduler::endStartHooks(double advance) {
  inStartHooks_ = false;
  for (RoutineHandle h : startWaits_)
    if (Record* r = records_.get(h); r && !r->stopRequested && r->wait == WaitKind::Seconds)
      r->wakeTime += advance;
  startWaits_.clear();
  if (!startInvokes_) return;  // most frames start nothing that waits
  startInvokes_ = false;
  for (auto& inv : invocations_)
    if (inv.fromStartHooks) {
      inv.due += advance;
      inv.fromStartHooks = false;
    }
}

void RoutineScheduler::resumeFrameWaits() {
  uint64_t frame = engine_.time().frameCount;
  double now = engine_.time().time;
  std::vector<RoutineHandle>& queue = dueScratch_;
  queue.clear();
  queue.swap(frameQueue_);
  // Routines that are not due keep their order; resumed ones queue behind them.
  std::vector<RoutineHandle>& keep = keepScratch_;
  keep.clear();
  for (RoutineHandle h : queue) {
    const Record* r = records_.get(h);
    if (!r || r->stopRequested) continue;
    bool due = r->requestFrame < frame &&
               (r->wait == WaitKind::NextFrame || now + kTimeSlack >= r->wakeTime);
    if (!due) {
      keep.push_back(h);
      continue;
    }
    resume(h);
  }
  keep.insert(keep.end(), frameQueue_.begin(), frameQueue_.end());
  frameQueue_.swap(keep);
  resumeConditionWaits();
  fireInvokes();
}

// ---- conditions ----

ConditionHandle RoutineScheduler::addCondition(std::function<bool()> test, std::string name) {
  auto c = std::make_unique<Condition>();
  c->test = std::move(test);
  c->name = std::move(name);
  return conditions_.insert(std::move(c));
}

bool RoutineScheduler::hasCondition(ConditionHandle h) const {
  return conditions_.contains(h);
}

size_t RoutineScheduler::waitingOn(ConditionHandle h) const {
  const auto* c = conditions_.get(h);
  if (!c) return 0;
  size_t n = 0;
  for (RoutineHandle w : (*c)->waiters)
    if (const Record* r = records_.get(w); r && !r->stopRequested && r->wait == WaitKind::Condition)
      ++n;
  return n;
}

void RoutineScheduler::removeCondition(ConditionHandle h) {
  auto* c = conditions_.get(h);
  if (!c) return;
  std::vector<RoutineHandle> waiters;
  waiters.swap((*c)->waiters);
  // Freed first: a waiter stopped now must not count itself against the condition.
  conditions_.erase(h);
  for (RoutineHandle w : waiters)
    if (const Record* r = records_.get(w);
        r && !r->stopRequested && r->wait == WaitKind::Condition && r->condition == h)
      stop(w);
}

void RoutineScheduler::resumeConditionWaits() {
  uint64_t frame = engine_.time().frameCount;
  // A walk that reads the table at every step: a resumed routine may add conditions (never
  // during a test).
  for (auto [self, held] : conditions_) {
    Condition* c = held.get();
    if (c->waiters.empty()) continue;
    // The one test of this frame, and all that a frame costs while it does not hold.
    if (!c->test()) continue;
    // Waits that began in this frame are at the end, and wait for the next frame's test.
    size_t due = 0;
    while (due < c->waiters.size()) {
      RoutineHandle w = c->waiters[due];
      if (isRunning(w) && records_.at(w).requestFrame >= frame) break;
      ++due;
    }
    std::vector<RoutineHandle>& ready = readyScratch_;
    ready.assign(c->waiters.begin(), c->waiters.begin() + std::ptrdiff_t(due));
    c->waiters.erase(c->waiters.begin(), c->waiters.begin() + std::ptrdiff_t(due));
    c->stale = 0;
    for (size_t i = 0; i < ready.size(); ++i) {
      RoutineHandle w = ready[i];
      // Stopped, or the condition removed, by an earlier waiter.
      if (!isRunning(w) || !hasCondition(self) || records_.at(w).condition != self) continue;
      resume(w);
    }
    ready.clear();
  }
}

void RoutineScheduler::resumeEndOfFrame() {
  std::vector<RoutineHandle>& queue = endScratch_;
  queue.clear();
  queue.swap(endQueue_);
  for (RoutineHandle h : queue)
    if (isRunning(h)) resume(h);
}

// ---- delayed and repeating calls ----

void RoutineScheduler::invoke(Component& owner, const Operation& op, double delay, double period,
                              bool repeating) {
  Invocation inv{&owner,    owner.lifeToken(),        &op, engine_.time().time + delay, period,
                 repeating, engine_.time().frameCount};
  inv.fromStartHooks = inStartHooks_;
  startInvokes_ = startInvokes_ || inStartHooks_;
  invocations_.push_back(std::move(inv));
  ++owner.invokeCount_;
}

void RoutineScheduler::cancelInvokesOf(const Component& owner) {
  for (auto& inv : invocations_)
    if (inv.owner == &owner && !inv.cancelled) {
      inv.cancelled = true;
      if (inv.ownerLife->alive && inv.owner->invokeCount_ > 0) --inv.owner->invokeCount_;
    }
  if (!firingInvokes_) std::erase_if(invocations_, [](const Invocation& i) { return i.cancelled; });
}

void RoutineScheduler::fireInvokes() {
  uint64_t frame = engine_.time().frameCount;
  double now = engine_.time().time;
  firingInvokes_ = true;
  // Index loop over the calls that existed when the pass began; calls made by the operations
  // themselves wait for the next frame.
  size_t count = invocations_.size();
  for (size_t i = 0; i < count; ++i) {
    if (invocations_[i].cancelled) continue;
    if (!invocations_[i].ownerLife->alive) {
      invocations_[i].cancelled = true;
      continue;
    }
    if (invocations_[i].requestFrame >= frame) continue;
    // A repeating call whose period is shorter than a frame catches up, within reason.
    for (int fired = 0; fired < 64; ++fired) {
      Invocation& inv = invocations_[i];
      if (inv.cancelled || now + kTimeSlack < inv.due) break;
      Component* owner = inv.owner;
      const Operation* op = inv.op;
      bool everyFrame = inv.repeating && inv.period <= 0.0;
      if (everyFrame) {
        inv.due = now;
      } else if (inv.repeating) {
        inv.due += inv.period;
      } else {
        inv.cancelled = true;
        if (owner->invokeCount_ > 0) --owner->invokeCount_;
      }
      FrameProfiler& profiler = engine_.profiler();
      FrameProfiler::Token zone = FrameProfiler::kClosed;
      if (profiler.detailed()) {
        zone = profiler.open(std::string_view(op->name), "call");
        profiler.setDetail(zone, owner->typeName());
      }
      op->call(*owner, Json());  // may schedule or cancel calls: invocations_ may grow
      profiler.close(zone);
      if (!invocations_[i].repeating || everyFrame) break;
      if (!invocations_[i].ownerLife->alive) break;
    }
  }
  firingInvokes_ = false;
  std::erase_if(invocations_, [](const Invocation& i) { return i.cancelled; });
}

}  // namespace swell
