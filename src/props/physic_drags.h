// A body whose mass and drag change when it is hit hard: a light crate that turns to lead, or a
// slippery block that grips, once something slams into it fast enough.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Rigidbody;

class PhysicDrags : public Component {
 public:
  // Settings.
  /// Speed of a hit (the length of the contact's relative velocity, m/s) that makes the changes.
  float forceToChange = 0.0f;
  bool changeMass = false;
  float changeMassTo = 0.0f;
  bool changeDrag = false;
  float changeDragTo = 0.0f;
  bool changeAngularDrag = false;
  float changeAngularDragTo = 0.0f;

  // Run-time state.
  Ref<Rigidbody> rb;

  void onStart() override;
  void onContactBegin(const Collision& collision) override;
  static void reflect(TypeBuilder<PhysicDrags>& t);
};

}  // namespace swell
