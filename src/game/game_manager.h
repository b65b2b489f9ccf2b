// The state of play: the game state machine and its events, the crosshair's control mechanic,
// the frame rate asked of the engine, and the count of finished games. It does not decide wins
// or losses; the level progression calls Win and GameOver.
#pragma once

#include "engine/objects/component.h"
#include "engine/objects/event.h"
#include "engine/objects/singleton.h"
#include "engine/reflection/registry.h"
#include "game/game_state.h"

namespace swell {

class GameManager : public Component, public Singleton<GameManager> {
 public:
  enum class mechanic : int32_t { Drag = 0, Tap = 1 };

  // Settings.
  mechanic controlMechanic = mechanic::Drag;
  /// "Set the target frame rate for this game": use 60 for games requiring smooth quick motion,
  /// set -1 to use platform default frame rate.
  int targetFrameRate = 30;
  /// "Current game state": the editor value is the state at creation.
  swell::GameState _gameState = swell::GameState::Prepare;
  Ref<SceneObject> player;

  /// Raised after every real change of the state, with (new, previous).
  static Event<swell::GameState, swell::GameState>& GameStateChanged();
  /// Raised when a started level has become Playing.
  static Event<>& LoadLevelCompleted();
  /// Raised when a started level is about to become Playing.
  static Event<>& LevelStarted();
  /// Raised by Win and GameOver, before the state changes.
  static Event<>& LevelFinished();
  /// Win and GameOver calls since the program started; kept across scene reloads.
  static int GameCount();

  swell::GameState GameState() const { return _gameState; }
  mechanic ControlMechanic() const { return controlMechanic; }
  void ControlMechanic(mechanic m) { controlMechanic = m; }

  /// Schedules the delayed start: the level becomes Playing at the end of this frame.
  void StartGame();
  void PrepareGame();
  void PauseGame();
  void ResumeGame();
  void Win();
  void GameOver();
  /// Reloads the scene after `delay` seconds (0: at the next frame).
  void RestartGame(float delay = 0.0f);
  void SetPlayerPosition(Vec3 position, Quat rotation);

  Routine DelayStartGame();
  Routine CRRestartGame(float delay);

  void onCreate() override;
  void onStart() override;
  void onDestroy() override;
  /// The game state and the control mechanic, in the corner.
  void debugDraw(DebugDraw& draw) const override;
  static void reflect(TypeBuilder<GameManager>& t);

 private:
  void ChangeState(swell::GameState next);
};

template <>
struct EnumNames<GameManager::mechanic> {
  static constexpr std::pair<GameManager::mechanic, const char*> values[] = {
      {GameManager::mechanic::Drag, "Drag"}, {GameManager::mechanic::Tap, "Tap"}};
};

}  // namespace swell
