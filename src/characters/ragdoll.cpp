#include "characters/ragdoll.h"

namespace swell {

void Ragdoll::onStart() {
  isRagdoll = false;
}

void Ragdoll::reflect(TypeBuilder<Ragdoll>& t) {
  t.state("isRagdoll", &Ragdoll::isRagdoll).state("isTrigger", &Ragdoll::isTrigger);
}

}  // namespace swell
