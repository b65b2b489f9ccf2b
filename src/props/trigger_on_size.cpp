#include "props/trigger_on_size.h"

#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"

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
  for (auto& watched : triggerObject) {
    Rigidbody* w = watched.get();
    if (!w || w->mass() < massGreaterThan) continue;
    if (kinematicToggle) body->setIsKinematic(false);
    if (unconstraint) body->setConstraints(kFreezeNone);
  }
}

void TriggerOnSize::reflect(TypeBuilder<TriggerOnSize>& t) {
  t.field("kinematicToggle", &TriggerOnSize::kinematicToggle)
      .field("unconstraint", &TriggerOnSize::unconstraint)
      .field("triggerObject", &TriggerOnSize::triggerObject)
      .required()
      .field("massGreaterThan", &TriggerOnSize::massGreaterThan)
      .state("rb", &TriggerOnSize::rb)
      .needs<Rigidbody>();
}

}  // namespace swell
