#include "engine/physics/body_settings.h"

#include "engine/objects/scene_object.h"
#include "engine/util/log.h"

namespace swell {

namespace {
// The lightest a body may be made (kg): lighter still and the solvers' numbers lose all meaning.
constexpr float kMinMass = 1e-7f;
// The heaviest (kg): from about 3e7 kg on, a body resting on the ground sinks through it.
constexpr float kMaxMass = 1e7f;
}  // namespace

void BodySettings::setMass(float mass) {
  if (!assignWithin(mass_, mass, kMinMass, kMaxMass)) return;
  askedMass_ = mass;
  settingChanged(Setting::Mass);
}

void BodySettings::noteMassLimit() {
  if (askedMass_ == mass_) return;
  bool light = askedMass_ < mass_;
  if (limitNotes_.firstTime(light ? LimitCause::MassTooSmall : LimitCause::MassTooLarge))
    log(object().path() + ": mass " + formatFloat(askedMass_) + " kg is " +
        (light ? "below the lightest" : "above the heaviest") + " the physics takes; using " +
        formatFloat(mass_) + " kg");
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
