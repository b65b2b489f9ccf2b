// A game scene with the managers and N small goal-zone levels, written to a temporary assets
// folder, for the game-flow tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "characters/ragdoll.h"
#include "effects/custom_trigger_event.h"
#include "game/check_box.h"
#include "game/game_manager.h"
#include "game/level.h"
#include "game/levels_manager.h"
#include "support/sink.h"
#include "support/test_engine.h"

namespace swell::test {

/// An effect that notes each TriggerEvent call in a shared list.
class RecordingEffect : public CustomTriggerEvent {
 public:
  static inline Sink<std::string> calls;
  void TriggerEvent() override { calls.push(object().name()); }
};

struct FlowOptions {
  int levels = 3;
  int zonesPerLevel = 1;
  bool zoneMode = true;  // false: character mode (with no characters listed)
  bool save = true;
  int currentLevel = 1;
  std::string levelExtra;  // extra JSON members for every level's Level component
  /// Per level (from the first), extra members for its Level component in place of levelExtra
  /// and extra children (each starting with a comma); missing or empty: levelExtra, none.
  std::vector<std::string> levelExtras, levelChildren;
  std::string managerExtra;  // extra JSON members for the LevelsManager, each starting with a comma
  std::string sceneExtra;    // extra root objects, each followed by a comma
};

class FlowGame {
 public:
  explicit FlowGame(FlowOptions o = {});
  Engine& engine() { return *engine_->operator->(); }
  void frames(int n) { engine_->frames(n, 30.0); }
  LevelsManager& levels() { return *LevelsManager::Instance(); }
  GameManager& game() { return *GameManager::Instance(); }
  Level& level() { return *levels().level; }
  /// Fills goal zone `i` of the level on screen, as a tagged object entering it would.
  void fill(int i) { level().checkBoxes[size_t(i)]->IsTrigger(true); }
  const std::vector<std::string>& log() const { return engine_->log(); }

  TempDir dir;
  TempDir data;
  std::unique_ptr<TestEngine> engine_;
};

}  // namespace swell::test
