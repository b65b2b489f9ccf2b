/*
 * Adds three of the aiming component types to the given registry under their class names.
 */
#include "aim/enlarge_light.h"
#include "aim/ui_manager.h"
#include "engine/registry.h"
#include "game/game_types.h"

namespace swell {

void registerAimTypes(TypeRegistry& registry) {
  registry.add<UIManager>("UIManager");
  registry.add<EnlargeLight>("EnlargeLight");
  registry.add<Laser>("Laser");
}

}  // namespace swell
