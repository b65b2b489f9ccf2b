#include "props/platform_trigger.h"

#include <cstdio>

#include "engine/frame/engine.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/debug_draw.h"

namespace swell {

namespace {
// Kept per engine run, like the game manager's events: a scene load keeps the listeners of
// other levels' balls, and a test's new engine starts with none.
struct Statics {
  Event<Vec3> triggered;
};
}  // namespace

Event<Vec3>& PlatformTrigger::triggered() {
  return Engine::current().globals<Statics>().triggered;
}

void PlatformTrigger::onStart() {
  if (rigidType == type::kinematic) platform->setIsKinematic(true);
}

void PlatformTrigger::onTriggerEnter(Collider& other) {
  // Only a collision shape sets it off: another trigger volume passing through (a fighter's reach,
  // a sensor) is not a thing that lands on the platform.
  if (other.isTrigger()) return;
  // The object that carries the shape, not the body it belongs to: a child keeps its own scale.
  SceneObject& entering = other.object();
  Vec3 scale = entering.localScale();
  if (glm::length(scale) < glm::length(sizeToTrigger) || !entering.compareTag(triggerTag)) return;
  if (rigidType == type::unconstraint)
    platform->setConstraints(kFreezeNone);
  else
    platform->setIsKinematic(false);
  if (forPlayer) startRoutine("PlayerDead");
  Event<Vec3>& event = triggered();
  if (!event.empty()) event.raise(scale);
}

void PlatformTrigger::debugDraw(DebugDraw& draw) const {
  float needed = glm::length(sizeToTrigger);
  char text[160];
  std::snprintf(text, sizeof text, "size >= %.2f of \"%s\" releases %s", double(needed),
                triggerTag.c_str(), platform ? platform->object().name().c_str() : "nothing");
  draw.text(object().position(), text);
  // What onTriggerEnter would weigh: the object carrying a solid shape, by its local scale.
  scene().visit(
      [&](SceneObject& o) {
        if (!o.compareTag(triggerTag)) return true;
        bool solid = false;
        for (auto& c : o.components())
          if (auto* collider = dynamic_cast<const Collider*>(c.get()))
            solid = solid || (collider->isActiveAndEnabled() && !collider->isTrigger());
        if (!solid) return true;
        float size = glm::length(o.localScale()), left = needed - size;
        if (left <= 0.0f)
          std::snprintf(text, sizeof text, "size %.2f >= %.2f: sets off %s", double(size),
                        double(needed), object().name().c_str());
        else
          std::snprintf(text, sizeof text, "size %.2f / %.2f: %.2f to set off %s", double(size),
                        double(needed), double(left), object().name().c_str());
        draw.text(o.position(), text, left <= 0.0f ? debug_colors::kReached : debug_colors::kText);
        return true;
      },
      false);
}

Routine PlatformTrigger::PlayerDead() {
  co_await seconds(0.6);
  player->DieNoForce(true);
  player->Die();
}

void PlatformTrigger::reflect(TypeBuilder<PlatformTrigger>& t) {
  t.field("platform", &PlatformTrigger::platform)
      .required()
      .field("rigidType", &PlatformTrigger::rigidType)
      .field("sizeToTrigger", &PlatformTrigger::sizeToTrigger)
      .field("triggerTag", &PlatformTrigger::triggerTag)
      .field("forPlayer", &PlatformTrigger::forPlayer)
      .field("player", &PlatformTrigger::player)
      .requiredWhen("forPlayer")
      .routine("PlayerDead", &PlatformTrigger::PlayerDead)
      .statics("triggered", &PlatformTrigger::triggered);
}

}  // namespace swell
