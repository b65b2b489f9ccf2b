/*
 * Forwards messages to the current engine's log; while the switch is off, no engine is looked up.
 */
#include "analytics/internal_logger.h"

#include "engine/frame/engine.h"

namespace swell {

void InternalLogger::Log(std::string_view msg) const {
  if (enableLogger) Engine::current().log(msg);
}

void InternalLogger::reflect(Fields<InternalLogger>& f) {
  f.field("enableLogger", &InternalLogger::enableLogger);
}

}  // namespace swell
