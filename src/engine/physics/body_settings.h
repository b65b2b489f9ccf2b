// What the 3D and the 2D rigid bodies share: mass, drag, angular drag and the kinematic flag,
// with the same checks and the same meaning in both worlds.
#pragma once

#include "engine/objects/component.h"
#include "engine/physics/checked_field.h"
#include "engine/physics/limit_notes.h"
#include "engine/reflection/registry.h"

namespace swell {

class BodySettings : public Component {
 public:
  /// Mass (kg), above 0; default 1. Very small (0.0001) and large (1e6) masses are fine; one
  /// beyond what the solver takes is brought within 1e-7 and 1e7, with one log line.
  float mass() const { return mass_; }
  void setMass(float mass);
  /// Linear drag (1/s): each physics step the velocity is multiplied by 1 / (1 + drag × step).
  float drag() const { return drag_; }
  void setDrag(float drag);
  /// Angular drag (1/s), the same rule for the angular velocity; default 0.05.
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);
  /// A kinematic body is moved by its transform (or move requests), not by forces or contacts.
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool kinematic);
  /// Says once, when the body is in a world, that the mass asked for was out of range. Copies
  /// made only to check level data never get there, so they say nothing.
  void noteMassLimit();

 protected:
  enum class Setting { Mass, Drag, Kinematic };
  /// A setting was taken; the body passes it on to its world.
  virtual void settingChanged(Setting setting) = 0;

  /// The level-data fields of the mass and the two drags, checked.
  template <class T>
  static void reflectMassAndDrag(TypeBuilder<T>& t) {
    t.property("mass", &T::mass, &T::setMass, positive);
    t.property("drag", &T::drag, &T::setDrag, nonNegative);
    t.property("angularDrag", &T::angularDrag, &T::setAngularDrag, nonNegative);
  }

  float mass_ = 1.0f;
  float askedMass_ = 1.0f;  // before it was brought within range
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool isKinematic_ = false;
  LimitNotes limitNotes_;
};

}  // namespace swell
