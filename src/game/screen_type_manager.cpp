/*
 * Divides width by height and returns the first class whose lower bound the ratio reaches.
 */
#include "game/screen_type_manager.h"

#include "engine/frame/engine.h"

namespace swell {

ScreenType ScreenTypeManager::GetScreenType() {
  Input& in = Engine::current().input();
  return ScreenTypeOf(in.screenWidth(), in.screenHeight());
}

ScreenType ScreenTypeManager::ScreenTypeOf(int width, int height) {
  // Single precision throughout, so 640 by 1000 lands exactly on 0.64.
  float r = static_cast<float>(width) / static_cast<float>(height);
  // The bounds must stay in falling order: 1080 by 1920 gives 0.5625, misses 0.72 and 0.64, and is
  // Normal.
  if (r >= 0.72f) return ScreenType::VeryBoard;
  if (r >= 0.64f) return ScreenType::Board;
  if (r >= 0.55f) return ScreenType::Normal;
  if (r >= 0.49f) return ScreenType::Narrow;
  if (r >= 0.46f) return ScreenType::VeryNarrow;
  return ScreenType::SupperNarrow;
}

}  // namespace swell
