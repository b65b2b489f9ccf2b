// Sorts the screen by its width / height ratio, from the narrowest class to the broadest.
#pragma once

#include <cstdint>

#include "engine/reflection/registry.h"

namespace swell {

enum class ScreenType : int32_t {
  SupperNarrow = 0,
  VeryNarrow = 1,
  Narrow = 2,
  Normal = 3,
  Board = 4,
  VeryBoard = 5
};

template <>
struct EnumNames<ScreenType> {
  static constexpr std::pair<ScreenType, const char*> values[] = {
      {ScreenType::SupperNarrow, "SupperNarrow"},
      {ScreenType::VeryNarrow, "VeryNarrow"},
      {ScreenType::Narrow, "Narrow"},
      {ScreenType::Normal, "Normal"},
      {ScreenType::Board, "Board"},
      {ScreenType::VeryBoard, "VeryBoard"}};
};

class ScreenTypeManager {
 public:
  /// The class of the current engine's screen.
  static ScreenType GetScreenType();
  /// The class of a screen of `width` by `height` pixels; a ratio exactly on a threshold belongs
  /// to the broader class.
  static ScreenType ScreenTypeOf(int width, int height);
};

}  // namespace swell
