// Keeps an object (a goal's arrow) where it was placed relative to another one that moves: each
// frame it moves by as much as its target moved, in the world, so it stays the same distance
// above a figure that walks, falls or tumbles and never turns with it. Its own motion (an arrow
// floating away on a win) adds to the target's. A target destroyed or switched off either leaves
// the follower where it last was or hides it.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/value_codecs.h"

namespace swell {

class FollowTarget : public Component {
 public:
  enum class WhenGone : int32_t { Stop = 0, Hide = 1 };

  // Settings.
  /// What to follow; empty: the follower stays put.
  Ref<SceneObject> target;
  /// What the follower does once its target is destroyed or inactive.
  WhenGone whenGone = WhenGone::Stop;

  // Run-time state.
  /// The follower's place less its target's, in the world, as last applied.
  Vec3 offset{0.0f};
  /// True once the target has gone: the follower no longer moves.
  bool targetGone = false;

  void onStart() override;
  void onLateUpdate() override;
  static void reflect(TypeBuilder<FollowTarget>& t);

 private:
  bool followable() const;
  bool following_ = false;
  Vec3 last_{0.0f};
};

template <>
struct EnumNames<FollowTarget::WhenGone> {
  using E = FollowTarget::WhenGone;
  static constexpr std::pair<E, const char*> values[] = {{E::Stop, "Stop"}, {E::Hide, "Hide"}};
};

}  // namespace swell
