// The state of play, shared by the game flow, the HUD and the beam.
#pragma once

#include <cstdint>

#include "engine/reflection/registry.h"

namespace swell {

enum class GameState : int32_t {
  Prepare = 0,
  Playing = 1,
  Paused = 2,
  PreGameOver = 3,
  GameOver = 4,
  Win = 5
};

template <>
struct EnumNames<GameState> {
  static constexpr std::pair<GameState, const char*> values[] = {
      {GameState::Prepare, "Prepare"},   {GameState::Playing, "Playing"},
      {GameState::Paused, "Paused"},     {GameState::PreGameOver, "PreGameOver"},
      {GameState::GameOver, "GameOver"}, {GameState::Win, "Win"}};
};

}  // namespace swell
