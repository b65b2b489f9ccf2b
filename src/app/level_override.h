// How the headless runner puts a designer's level template in play, and reads the outcome.
#pragma once

#include <string>

#include "engine/data/assets.h"

namespace swell {

class Engine;

/// Makes `level` the only level of the game; without a level manager, places it at the root.
void useLevelTemplate(Engine& engine, const TemplateRef& level);
/// ", level 2: Win" when a level manager is present, else empty.
std::string levelOutcome(Engine& engine);
/// Whether the level in play is won (false without a level manager).
bool levelWon(Engine& engine);

}  // namespace swell
