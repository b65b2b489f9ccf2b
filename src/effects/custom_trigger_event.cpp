#include "effects/custom_trigger_event.h"

namespace swell {

void CustomTriggerEvent::TriggerEvent() {}

void CustomTriggerEvent::reflect(TypeBuilder<CustomTriggerEvent>& t) {
  t.op("TriggerEvent", &CustomTriggerEvent::TriggerEvent);
}

}  // namespace swell
