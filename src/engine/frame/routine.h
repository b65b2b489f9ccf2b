// Timed routines: C++20 coroutines driven by the frame loop.
//
//   Routine CRFlash() {
//     co_await seconds(0.5);   // game time; stands still at time scale 0
//     co_await nextFrame();
//     co_await endOfFrame();   // after rendering, before deferred destruction
//     co_await until(ready);   // a condition the frame loop tests once a frame for all waiters
//   }
//
// A routine belongs to the component that started it and is stopped (its frame destroyed, so
// its locals are released) when that component is disabled or destroyed.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/util/slot_map.h"

namespace swell {

enum class WaitKind : uint8_t { None, Seconds, NextFrame, EndOfFrame, Condition };

class Routine;
struct ConditionTag;

/// Names a condition registered with RoutineScheduler::addCondition; empty when default-made.
using ConditionHandle = Handle<ConditionTag>;

namespace detail {
// Routine frames come from a per-thread pool of recycled blocks: a game starts and ends many
// short routines every frame (each sound played is one), and the heap need not see them.
void* allocateRoutineFrame(std::size_t size);
void freeRoutineFrame(void* frame, std::size_t size) noexcept;
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double seconds = 0.0;
    ConditionHandle condition;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    // The scheduler runs the first segment itself, inside the start call.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    static void* operator new(std::size_t size) { return detail::allocateRoutineFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept {
      detail::freeRoutineFrame(frame, size);
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

  bool valid() const { return bool(h_); }
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

struct WaitAwaiter {
  WaitKind kind;
  double seconds;
  ConditionHandle condition{};
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = kind;
    h.promise().seconds = seconds;
    h.promise().condition = condition;
  }
  void await_resume() const noexcept {}
};

/// Waits `s` seconds of game time; 0 or less resumes in the next frame.
inline WaitAwaiter seconds(double s) {
  return {WaitKind::Seconds, s};
}
/// Resumes in the next frame, after the every-frame hooks.
inline WaitAwaiter nextFrame() {
  return {WaitKind::NextFrame, 0.0};
}
/// Resumes at the end of this frame, after late hooks and rendering.
inline WaitAwaiter endOfFrame() {
  return {WaitKind::EndOfFrame, 0.0};
}

/// Resumes at the first check of `condition` after this frame that finds it true. The frame
/// loop tests a condition once a frame, however many routines wait on it, and resumes all its
/// waiters together, in the order they began to wait.
inline WaitAwaiter until(ConditionHandle condition) {
  return {WaitKind::Condition, 0.0, condition};
}

/// Names a started routine; stays valid to compare and to stop after the routine ended.
using RoutineHandle = Handle<Routine>;

}  // namespace swell
