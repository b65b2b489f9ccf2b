// A mover (a wheeled vehicle, a walking figure) pushes itself along its own forward direction in
// every physics step. The beam makes it faster as it grows, and once it is large enough its body
// can be given other drag values, so that a big mover keeps the top speed the level wants.
//
// The drive is an acceleration, so a mover's mass (which the beam grows too) never slows it.
// Whether it may drive is CanMove, written by its wheels (WheelCollision) or by a figure's
// running state.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Rigidbody;

class MovingObject : public Component {
 public:
  // Settings.
  /// Magnitude of the drive (m/s²); grows at run time.
  float speed = 0.0f;
  /// While not driving, hold the body still in every physics step instead of letting it coast.
  bool stopImmediately = false;
  bool canMove = false;
  /// Let speed grow with the z scale.
  bool changeSpeedOnSize = true;
  /// speed grows only while below this; it is never clamped, so it may end above by one gain.
  float speedLimit = 0.0f;
  bool changeDragOnSize = false;
  float dragToChange = 0.0f;
  float angularDragToChange = 0.0f;
  /// The size (by length, against the local scale) from which the two drags apply.
  Vec3 changedOnSize{0.0f};
  /// Seconds after its last growth during which a mover on the ground neither drives nor moves
  /// along the ground: grown by the beam, it waits under it and sets off once the beam lets go,
  /// so the length of the hold is what decides its size. 0 (off): it drives on while it grows.
  float waitWhileGrowing = 0.0f;

  // Run-time state.
  Ref<Rigidbody> rb;
  /// The largest local z scale seen so far.
  float oldZScale = 0.0f;
  /// For `waitWhileGrowing`: the largest local z scale seen, whatever the speed settings (unlike
  /// `oldZScale`, which only follows growth that still gains speed), and the seconds of physics
  /// since it last grew.
  float grownZScale = 0.0f;
  float sinceGrowth = 0.0f;
  /// Held by `waitWhileGrowing` in the last physics step.
  bool waiting = false;

  bool CanMove() const { return canMove; }
  void CanMove(bool v) { canMove = v; }

  void onStart() override;
  void onPhysicsStep() override;
  static void reflect(TypeBuilder<MovingObject>& t);
};

}  // namespace swell
