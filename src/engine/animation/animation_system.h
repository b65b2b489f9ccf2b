// The animation system: the engine's store of loaded controllers and clips, and the animators
// that run, advanced once a frame in step 6 by the frame's game time.
//
// Animators advance in the order they started running (a later start goes last), so what their
// events do happens in the same order in every run. An animator that starts running during step 6
// (enabled by an animation event) waits for the next frame; one that stops is skipped at once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator_controller.h"
#include "engine/frame/engine.h"
#include "engine/util/noncopyable.h"

namespace swell {

class Animator;

class AnimationSystem : public EngineSystem, NonCopyable {
 public:
  explicit AnimationSystem(Engine& engine) : engine_(engine) {}

  /// The engine's animation system (every engine has one; see installAnimation).
  static AnimationSystem& of(Engine& engine);

  /// The controller stored at `path` (relative to the assets root), with its clips, read and
  /// checked on first use and shared from then on. Null, with the first fault in `error`, when
  /// it is broken; a broken file is not kept, so a mended one is read again.
  AnimatorControllerRef controller(const std::string& path, std::string& error);
  /// The clip stored at `path`, the same way.
  AnimationClipRef clip(const std::string& path, std::string& error);

  /// The animator started running: it advances from the next step 6 on.
  void join(Animator& animator);
  /// The animator stopped running (disabled, its object deactivated, or destroyed).
  void leave(Animator& animator);
  /// How many animators run.
  size_t runningCount() const { return running_.size(); }

  /// Step 6: advances every running animator by `dt` seconds of game time.
  void animate(float dt) override;

 private:
  Engine& engine_;
  std::map<std::string, AnimatorControllerRef, std::less<>> controllers_;
  std::map<std::string, AnimationClipRef, std::less<>> clips_;
  // Each animator leaves in its disable hook, so none of these is ever gone.
  std::vector<Animator*> running_;
  // While step 6 runs: the animator being advanced and the end of those it advances.
  int cursor_ = 0;
  int end_ = 0;
};

}  // namespace swell
