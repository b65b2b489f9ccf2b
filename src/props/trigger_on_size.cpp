#include "props/trigger_on_size.h"

#include <cstdio>

#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/debug_draw.h"

namespace swell {

void TriggerOnSize::onStart() {
  rb = object().getComponent<Rigidbody>();
  Rigidbody* body = rb.get();
  if (body && kinematicToggle) body->setIsKinematic(!body->isKinematic());
}

void TriggerOnSize::onUpdate() {
  Rigidbody* body = rb.get();
  if (!body) return;
  // No latch: the release is simply applied again for as long as a weight is heavy enough, so
  // that nothing else can hold the body once it has been let go.
  lastMass.resize(triggerObject.size(), -1.0f);
  steadyFor.resize(triggerObject.size(), 0.0f);
  for (size_t i = 0; i < triggerObject.size(); ++i) {
    Rigidbody* w = triggerObject[i].get();
    if (!w) continue;
    if (w->mass() > lastMass[i]) {
      // The first look counts as growth: a weight must be seen to stay, not assumed to.
      lastMass[i] = w->mass();
      steadyFor[i] = 0.0f;
    } else {
      steadyFor[i] += deltaTime();
    }
    if (w->mass() < massGreaterThan) continue;
    if (waitWhileGrowing > 0.0f && steadyFor[i] < waitWhileGrowing) continue;
    if (kinematicToggle) body->setIsKinematic(false);
    if (unconstraint) body->setConstraints(kFreezeNone);
  }
}

void TriggerOnSize::debugDraw(DebugDraw& draw) const {
  for (auto& watched : triggerObject) {
    const Rigidbody* w = watched.get();
    if (!w) continue;
    float mass = w->mass(), left = massGreaterThan - mass;
    char text[160];
    if (left <= 0.0f)
      std::snprintf(text, sizeof text, "mass %.2f kg >= %.2f: releases %s", double(mass),
                    double(massGreaterThan), object().name().c_str());
    else
      std::snprintf(text, sizeof text, "mass %.2f / %.2f kg: %.2f to release %s", double(mass),
                    double(massGreaterThan), double(left), object().name().c_str());
    draw.text(w->object().position(), text,
              left <= 0.0f ? debug_colors::kReached : debug_colors::kText);
  }
}

void TriggerOnSize::reflect(TypeBuilder<TriggerOnSize>& t) {
  t.field("kinematicToggle", &TriggerOnSize::kinematicToggle)
      .field("unconstraint", &TriggerOnSize::unconstraint)
      .field("triggerObject", &TriggerOnSize::triggerObject)
      .required()
      .field("massGreaterThan", &TriggerOnSize::massGreaterThan)
      .field("waitWhileGrowing", &TriggerOnSize::waitWhileGrowing)
      .state("rb", &TriggerOnSize::rb)
      .state("lastMass", &TriggerOnSize::lastMass)
      .state("steadyFor", &TriggerOnSize::steadyFor)
      .needs<Rigidbody>();
}

}  // namespace swell
