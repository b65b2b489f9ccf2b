// A ball that throws itself, once, on a ballistic arc onto its target when a platform trigger
// anywhere lets go for an object whose size lies between the ball's bounds.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Rigidbody;

class BasketBall : public Component {
 public:
  // Settings.
  Ref<SceneObject> myTarget;
  /// Elevation of the throw above the horizontal, in degrees.
  float shootAngle = 30.0f;
  /// Size bounds, compared by length; both inclusive.
  Vec3 minSize{0.0f};
  Vec3 maxSize{0.0f};

  // Run-time state.
  Ref<Rigidbody> rb;
  bool launched = false;

  /// Handler of PlatformTrigger::triggered; `size` is the scale of what released the platform.
  void ThrowBall(Vec3 size);
  /// The launch velocity from the ball's position onto `target` at `angle` degrees of elevation.
  /// Not finite where no arc at that angle gets there; ThrowBall refuses those.
  Vec3 BallisticVel(SceneObject& target, float angle);

  void onStart() override;
  void onDestroy() override;
  static void reflect(TypeBuilder<BasketBall>& t);

 private:
  /// Why no throw at `angle` can reach `target`, or null when one can.
  const char* unreachable(SceneObject& target, float angle);
};

}  // namespace swell
