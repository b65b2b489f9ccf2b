#include "engine/physics/body_settings.h"

namespace swell {

namespace {
// The lightest a body may be made (kg): lighter still and the solvers' numbers lose all meaning.
constexpr float kMinMass = 1e-7f;
}  // namespace

void BodySettings::setMass(float mass) {
  if (assignAtLeast(mass_, mass, kMinMass)) settingChanged(Setting::Mass);
}

void BodySettings::setDrag(float drag) {
  if (assignAtLeast(drag_, drag, 0.0f)) settingChanged(Setting::Drag);
}

void BodySettings::setAngularDrag(float drag) {
  if (assignAtLeast(angularDrag_, drag, 0.0f)) settingChanged(Setting::Drag);
}

void BodySettings::setIsKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  settingChanged(Setting::Kinematic);
}

}  // namespace swell
