/*
 * Loads controllers and clips on demand, keeps the good ones by normalized path, and advances the
 * running animators once a frame. Animators enter the list through join and drop out through
 * leave, and either may happen while animate is walking it. The walk therefore goes by index, with
 * its cursor and end held as members that leave can correct.
 */
#include "engine/animation/animation_system.h"

#include <algorithm>

#include "engine/animation/animation_file.h"
#include "engine/animation/animator.h"
#include "engine/frame/systems.h"

namespace swell {

namespace {

// Different spellings of a path share one entry: "animations/./walk.json" and
// "animations/walk.json" give the same key.
std::string cacheKey(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().generic_string();
}

/// Reads the file at `path` with `read`, or gives null and the fault in `error`.
template <class T, class Read>
std::shared_ptr<const T> load(Engine& engine, const std::string& path, std::string& error,
                              Read read) {
  // Only AnimationFileError turns into a null result; other exceptions reach the caller.
  try {
    AnimationFileReader file(engine, path);
    return read(file);
  } catch (const AnimationFileError& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace

AnimationSystem& AnimationSystem::of(Engine& engine) {
  if (auto* s = engine.system<AnimationSystem>()) return *s;
  auto s = std::make_unique<AnimationSystem>(engine);
  AnimationSystem& ref = *s;
  engine.addSystem(std::move(s));
  return ref;
}

AnimatorControllerRef AnimationSystem::controller(const std::string& path, std::string& error) {
  std::string key = cacheKey(path);
  if (auto it = controllers_.find(key); it != controllers_.end()) return it->second;
  auto c = load<AnimatorController>(engine_, key, error, [this](AnimationFileReader& file) {
    return AnimatorController::read(file, *this);
  });
  if (c) controllers_[key] = c;
  return c;
}

AnimationClipRef AnimationSystem::clip(const std::string& path, std::string& error) {
  std::string key = cacheKey(path);
  if (auto it = clips_.find(key); it != clips_.end()) return it->second;
  auto c = load<AnimationClip>(engine_, key, error, &AnimationClip::read);
  if (c) clips_[key] = c;
  return c;
}

void AnimationSystem::join(Animator& animator) {
  running_.push_back(&animator);
}

void AnimationSystem::leave(Animator& animator) {
  auto it = std::find(running_.begin(), running_.end(), &animator);
  if (it == running_.end()) return;
  int index = int(it - running_.begin());
  // Erased, not swapped with the last: the order of the others stays the order they started in.
  running_.erase(it);
  // Everything behind the erased entry moves down one place. With cursor_ 1 and end_ 4, erasing
  // index 1 gives 0 and 3, and the loop's increment then lands on the animator that moved into
  // place 1. Erasing index 3 lowers only end_.
  if (index < end_) {
    --end_;
    if (index <= cursor_) --cursor_;
  }
}

void AnimationSystem::animate(float dt) {
  // Frozen time (time scale 0) freezes animators: no pose, no transition, no event.
  if (!(dt > 0.0f)) return;
  // Fixed before the walk: a join during it appends at or beyond end_, out of the loop's reach.
  end_ = int(running_.size());
  if (engine_.profiler().detailed()) {
    FrameProfiler& profiler = engine_.profiler();
    for (cursor_ = 0; cursor_ < end_; ++cursor_) {
      Animator& a = *running_[size_t(cursor_)];
      auto zone = profiler.open("Animator", "animator");
      profiler.setDetail(zone, a.object().path());
      a.advance(dt);
      profiler.close(zone);
    }
  } else {
    for (cursor_ = 0; cursor_ < end_; ++cursor_) running_[size_t(cursor_)]->advance(dt);
  }
  // With end_ at 0, a leave outside the walk adjusts nothing.
  end_ = cursor_ = 0;
}

void installAnimation(Engine& engine) {
  AnimationSystem::of(engine);
}

void registerAnimationComponents(TypeRegistry& registry) {
  registry.add<Animator>("Animator");
}

}  // namespace swell
