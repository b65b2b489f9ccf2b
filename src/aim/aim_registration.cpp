/*
 * Adds the component types of the aiming code to the registry passed in, each under a string equal
 * to its class name, so they can be looked up by that name.
 */
#include "aim/aim_registration.h"

#include "aim/enlarge_light.h"
#include "aim/growth_juice.h"
#include "aim/hint.h"
#include "aim/level_progress.h"
#include "aim/lose_panel.h"
#include "aim/ui_manager.h"
#include "engine/reflection/registry.h"

namespace swell {

void registerAimComponents(TypeRegistry& registry) {
  registry.add<UIManager>("UIManager");
  registry.add<EnlargeLight>("EnlargeLight");
  registry.add<Laser>("Laser");
  registry.add<GrowthJuice>("GrowthJuice");
  registry.add<LosePanel>("LosePanel");
  registry.add<LevelProgress>("LevelProgress");
  registry.add<Hint>("Hint");
}

}  // namespace swell
