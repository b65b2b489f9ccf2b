#include "props/basket_ball.h"

#include <cmath>
#include <string>

#include "engine/objects/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "props/platform_trigger.h"

namespace swell {

namespace {
constexpr float kDegToRad = 0.017453292f;

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

void BasketBall::onStart() {
  launched = false;
  rb = getComponent<Rigidbody>();
  PlatformTrigger::triggered().subscribe(this, &BasketBall::ThrowBall);
}

void BasketBall::onDestroy() {
  PlatformTrigger::triggered().unsubscribe(this, &BasketBall::ThrowBall);
}

void BasketBall::ThrowBall(Vec3 size) {
  float length = glm::length(size);
  if (launched || length < glm::length(minSize) || length > glm::length(maxSize)) {
    log("Bigger or smaller than min and max size");
    return;
  }
  // The physics world must never see a velocity that is not a number: the ball would vanish.
  if (const char* why = unreachable(*myTarget, shootAngle)) {
    log(object().name() + " not thrown at " + myTarget->name() + ": " + why);
    return;
  }
  rb->setVelocity(BallisticVel(*myTarget, shootAngle));
  launched = true;
}

Vec3 BasketBall::BallisticVel(SceneObject& target, float angle) {
  Vec3 d = target.position() - object().position();
  float h = d.y;
  d.y = 0.0f;
  float dist = glm::length(d);
  float a = angle * kDegToRad;
  d.y = dist * std::tan(a);
  // The height difference shortens or stretches the level throw.
  dist += h / std::tan(a);
  float g = glm::length(Physics::of(engine()).gravity());
  float v = std::sqrt(dist * g / std::sin(2.0f * a));
  return glm::normalize(d) * v;
}

const char* BasketBall::unreachable(SceneObject& target, float angle) {
  // At 0 degrees the arc never rises, at 90 it never moves across; beyond either it goes back.
  if (!(angle > 0.0f && angle < 90.0f)) return "the shoot angle is not between 0 and 90 degrees";
  // Too far below the elevation line, or straight above or below the ball.
  if (!finite(BallisticVel(target, angle))) return "no arc at this angle reaches it";
  return nullptr;
}

void BasketBall::reflect(TypeBuilder<BasketBall>& t) {
  t.field("myTarget", &BasketBall::myTarget)
      .required()
      .field("shootAngle", &BasketBall::shootAngle)
      .field("minSize", &BasketBall::minSize)
      .field("maxSize", &BasketBall::maxSize)
      .state("rb", &BasketBall::rb)
      .state("launched", &BasketBall::launched)
      .needs<Rigidbody>();
}

}  // namespace swell
