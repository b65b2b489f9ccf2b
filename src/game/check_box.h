// A goal zone: filled when an object with the wanted tag enters its trigger volume, or touches
// its collision shape. A filled zone stays filled for the life of the level.
#pragma once

#include <string>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class CheckBox : public Component {
 public:
  bool usingTrigger = false;
  bool usingCollision = false;
  std::string objectWithTag;
  bool isTrigger = false;

  bool IsTrigger() const { return isTrigger; }
  void IsTrigger(bool v) { isTrigger = v; }

  void onTriggerEnter(Collider& other) override;
  void onContactBegin(const Collision& collision) override;

  static void reflect(TypeBuilder<CheckBox>& t) {
    t.field("usingTrigger", &CheckBox::usingTrigger)
        .field("usingCollision", &CheckBox::usingCollision)
        .field("objectWithTag", &CheckBox::objectWithTag)
        .state("isTrigger", &CheckBox::isTrigger);
  }
};

}  // namespace swell
