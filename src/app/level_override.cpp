#include "app/level_override.h"

#include "engine/engine.h"
#include "engine/level_loader.h"

namespace swell {

void useLevelTemplate(Engine& engine, const TemplateRef& level) {
  instantiate(engine, *level, nullptr);
}

std::string levelOutcome(Engine&) {
  return {};
}

}  // namespace swell
