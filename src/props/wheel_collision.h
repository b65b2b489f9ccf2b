// A wheel (or foot) of a mover: the mover drives only while a wheel touches something, and the
// wheel passes through the colliders listed for it (its own chassis, a kerb it must roll over).
//
// Anything touched counts as ground, a trigger volume too. Only lasting contacts switch the
// drive on, so a wheel that merely grazes something for one step does not push the mover; with
// several wheels the last report of a step wins.
#pragma once

#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Collider;
class MovingObject;

class WheelCollision : public Component {
 public:
  std::vector<Ref<Collider>> ignoreList;
  Ref<MovingObject> parent;

  void onStart() override;
  void onContactStay(const Collision& collision) override;
  void onContactEnd(const Collision& collision) override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  static void reflect(TypeBuilder<WheelCollision>& t);
};

}  // namespace swell
